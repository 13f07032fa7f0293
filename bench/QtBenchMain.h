#pragma once
// The main of a benchmark program that needs widgets: offscreen unless the
// caller's environment says otherwise, with the application on the caller's
// stack, so it is gone before Qt's own statics are torn down.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace benchsupport {

inline int RunQtBenchmarks(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
