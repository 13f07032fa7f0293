#pragma once
// The mains of the benchmark programs: widgets offscreen unless the caller's
// environment says otherwise, with the application on the caller's stack, so
// it is gone before Qt's own statics are torn down; and, for programs that
// bind the console's fixed UDP port, a network namespace of their own.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/support/NetNamespace.h"

namespace benchsupport {

inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline int RunQtBenchmarks(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}

// As root, moves the calling thread (and so the processes it starts) into a
// network namespace of its own: what it binds and sends, port 1501 included,
// stays off the host, where tests may hold that port.  Otherwise, or when
// no namespace can be made, the host's loopback.
inline void OwnNetworkWhenRoot()
{
    if (::geteuid() != 0)
        return;
    const std::string failure = testsupport::EnterNewNetworkNamespace();
    if (!failure.empty())
        std::fprintf(stderr, "on the host's loopback: %s\n", failure.c_str());
}

} // namespace benchsupport
