// The event download's cost per record on the real reports and settings
// file: the awaited record's line written through to the disk, then its read
// position stored.  Events per second are the items per second, on the
// clock on the wall: the time goes in waiting for the disk.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <string>

#include "console/ReplyHandlers.h"
#include "console/URepData.h"
#include "console/URepUdal.h"
#include "platform/IniFile.h"
#include "tests/console/link_fakes.h"
#include "tests/console/reply_fakes.h"
#include "tests/support/FakeClock.h"

namespace {

// One panel registered, its ring read from 0 on; every reply is the record
// the console awaits next.
void BM_AwaitedEvent(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string program = dir.path().toStdString();
    testsupport::FakeClock clock{platform::DateTime{2026, 12, 14, 9, 5, 3, 0}};
    kelvora::URepData data(program, clock, ':');
    kelvora::URepUdal udal(program, clock, ':');
    data.RepDataUnitInitialization();
    udal.RepUdalUnitInitialization();
    kelvora::DailyReplyReports reports(udal, data);
    platform::IniFile ini(program + "/VZ2.ini");
    linkfakes::FakeHost host;
    kelvora::CommandLink link(host);
    kelvora::Registry registry(link);
    registry.SetIniFile(&ini);
    replyfakes::RecordingView view;
    kelvora::PanelReplyHandlers handlers(link, host, view, registry, reports, clock, ':');
    link.SetReplyHandlers(&handlers);
    registry.RegistryStep("0123456789AB");
    link.EventCapacity = 65535;

    replyfakes::RxWriter rx{link.RxBuf};
    rx.U8(0, 0x30).U8(1, 'G').Id(4, 0x0123456789AB).U8(10, 11).U8(11, 0x12).U32(12, 32140800);
    for (auto _ : state) {
        rx.U16(2, link.EventIndex);
        handlers.HandleReplyG();
        host.memo.clear();
    }
    // The position wraps to 0 at the ring's capacity.
    if (link.EventIndex != state.iterations() % link.EventCapacity)
        state.SkipWithError("a record was not accepted");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    udal.RepUdalUnitFinalization();
    data.RepDataUnitFinalization();
}
BENCHMARK(BM_AwaitedEvent)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The durable line alone.
void BM_DurableEventLine(benchmark::State& state)
{
    QTemporaryDir dir;
    testsupport::FakeClock clock{platform::DateTime{2026, 12, 14, 9, 5, 3, 0}};
    kelvora::URepUdal udal(dir.path().toStdString(), clock, ':');
    udal.RepUdalUnitInitialization();
    const std::string line(96, 'e');
    for (auto _ : state)
        udal.RepUdalWriteLnDurably(line);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    udal.RepUdalUnitFinalization();
}
BENCHMARK(BM_DurableEventLine)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

} // namespace
