// A reply of the wrong length is not that reply: on the serial line and as a
// datagram, a status, event or ring reply one byte too long, one byte too
// short or far too short, its sum adding up, leaves nothing behind in the
// console's real handlers (displays, memo, reports, registry, requests), and
// the true reply right after it is handled as usual.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "console/ReplyHandlers.h"
#include "console/UUdp.h"
#include "platform/IniFile.h"
#include "tests/console/link_fakes.h"
#include "tests/console/reply_fakes.h"
#include "tests/platform/QtTestApp.h"
#include "tests/platform/winsock_fakes.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PanelFrames.h"

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

enum class Path { Serial, Datagram };

// The console's receive side: the link with its real reply handlers, a
// settings file of its own, and a UDP link on a port the system chooses
// whose peer is 127.0.0.3.
struct Console : qttest::AppFirst {
    fs::path folder;
    std::unique_ptr<platform::IniFile> ini;
    linkfakes::FakeHost host;
    kelvora::CommandLink link{host};
    replyfakes::RecordingView view;
    kelvora::Registry registry{link};
    replyfakes::RecordingReports reports;
    testsupport::FakeClock clock{platform::DateTime{2026, 12, 14, 9, 5, 3, 0}};
    kelvora::PanelReplyHandlers handlers{link, host, view, registry, reports, clock, ':'};
    wstest::TableResolver resolver;
    wstest::FaultySockets ws{resolver};
    kelvora::UUdp unit{ws, link, kelvora::UdpLinkSettings{"127.0.0.3", "0"}};

    Console()
    {
        std::string t = (fs::temp_directory_path() / "lengths-XXXXXX").string();
        if (::mkdtemp(t.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        folder = t;
        ini = std::make_unique<platform::IniFile>((folder / "VZ2.ini").string());
        registry.SetIniFile(ini.get());
        link.SetReplyHandlers(&handlers);
        link.CommandUnitInitialization();
        unit.StartUdpLink();
    }
    ~Console()
    {
        unit.UdpUnitFinalization();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // A reply body (address, letter, data) as the panel sends it on the path:
    // framed with its sum, or as its datagram (start byte, body, sum, end).
    void Deliver(Path path, const Bytes& body)
    {
        if (path == Path::Serial) {
            linkfakes::Feed(link, testsupport::FrameReply(body));
            return;
        }
        const Bytes d = testsupport::ReplyDatagram(body);
        unit.Pult->UdpReceive(d.data(), int32_t(d.size()), "127.0.0.3", "1501");
    }

    // Everything a reply can show, write, register or ask for.
    std::string Trace() const
    {
        std::ostringstream s;
        auto list = [&s](const char* name, const std::vector<std::string>& lines) {
            s << name << ":";
            for (const std::string& l : lines)
                s << " [" << l << "]";
            s << "\n";
        };
        list("steps", view.steps);
        list("memo", host.memo);
        list("events", reports.udal);
        list("data", reports.data);
        s << "sent: " << host.serialWrites.size() + host.datagrams.size() << "\n";
        s << "panel: " << std::hex << link.CurrentDeviceId << std::dec << (link.HasCurrentDevice ? "" : " (none)")
          << " no " << link.CurrentDeviceNo << " of " << link.DeviceCount << "\n";
        s << "index: " << link.EventIndex << " of " << link.EventCapacity << "\n";
        s << "lamps: " << link.LedMaster0 << " " << link.LedMaster1 << " " << link.LedSlave0.at(1) << "\n";
        std::ifstream settings(folder / "VZ2.ini", std::ios::binary);
        s << "VZ2.ini:\n" << settings.rdbuf();
        return s.str();
    }
};

// The true panel: three events in a ring of 64, none of them read yet.
testsupport::PanelModel TruePanel()
{
    testsupport::PanelModel m;
    m.ringEnd = 3;
    m.ringCapacity = 64;
    m.measurements[6] = 23012;  // mains
    m.measurements[8] = 13604;  // battery
    return m;
}

// What a damaged frame would pass for: another panel, alarm and fault lamps,
// measurements the panel never sent, a ring further on.
testsupport::PanelModel OtherPanel()
{
    testsupport::PanelModel m = TruePanel();
    m.masterId = 0x2345678944ABull;
    m.ringStart = 7;
    m.ringEnd = 11;
    m.ringCapacity = 12;
    m.measurements[6] = 819;
    m.measurements[8] = 2544;
    m.led0 = 0x0000F0F4;
    m.relays = 0x0014;
    m.slaves[0].id = 0x99887766554Aull;
    m.slaves[0].led0 = 0x1F;
    return m;
}

struct Letter {
    char letter;
    Bytes wrong;  // a reply of its own values, whose length the rows change
    Bytes good;   // the true reply
    // What the true reply does, from the console primed by TruePanel's status.
    std::function<void(const Console&)> handled;
};

std::vector<Letter> Letters()
{
    const testsupport::PanelModel truth = TruePanel();
    const testsupport::PanelModel other = OtherPanel();
    return {
        {'A', testsupport::StatusBody(other), testsupport::StatusBody(truth),
         [](const Console& c) {
             EXPECT_EQ(c.view.steps.size(), 16u);
             ASSERT_EQ(c.reports.data.size(), 2u);
             EXPECT_EQ(c.reports.data[1].rfind(";ID=0123456789AB;", 0), 0u);
             EXPECT_EQ(c.link.DeviceCount, 1);
             EXPECT_EQ(c.host.serialWrites.size(), 2u);  // event 0 asked for again
         }},
        {'G',
         testsupport::EventBody(other, 0,
                                {other.masterId, 8, 2, 3, testsupport::PanelTimeOf(2093, 5, 17, 13, 44, 2)}),
         testsupport::EventBody(truth, 0, {truth.masterId, 5, 1, 2, testsupport::PanelTimeOf(2026, 12, 14, 9, 0, 0)}),
         [](const Console& c) {
             ASSERT_EQ(c.reports.udal.size(), 1u);
             EXPECT_EQ(c.reports.udal[0].rfind("ind=  0;tPC=09:05:03 14.12.2026;t=09:00:00 14.12.2026;"
                                               "ID=0123456789AB;",
                                               0),
                       0u);
             EXPECT_EQ(c.link.EventIndex, 1);
             EXPECT_EQ(c.ini->ReadInteger("Zar0", "index", -1), 1);
         }},
        {'U', testsupport::RingEndBody(other), testsupport::RingEndBody(truth),
         [](const Console& c) {
             ASSERT_EQ(c.host.serialWrites.size(), 2u);
             EXPECT_EQ(c.host.serialWrites[1], testsupport::FrameCommand('G', {0, 0}));
         }},
    };
}

struct Change {
    const char* name;
    std::function<Bytes(Bytes)> apply;
};

const Change kChanges[] = {
    {"one byte too long",
     [](Bytes b) {
         b.push_back(0x5A);
         return b;
     }},
    {"one byte too short",
     [](Bytes b) {
         b.pop_back();
         return b;
     }},
    {"far too short",
     [](Bytes b) {
         b.resize(b.size() / 2);
         return b;
     }},
};

TEST(ReplyLengths, AReplyOfTheWrongLengthLeavesNothingAndTheTrueOneAfterItIsHandled)
{
    for (Path path : {Path::Serial, Path::Datagram}) {
        for (const Letter& l : Letters()) {
            for (const Change& change : kChanges) {
                SCOPED_TRACE(std::string(path == Path::Serial ? "serial" : "datagram") + ", '" + l.letter + "' " +
                             change.name);
                Console c;
                c.Deliver(path, testsupport::StatusBody(TruePanel()));
                ASSERT_EQ(c.link.DeviceCount, 1);
                const std::string before = c.Trace();

                c.Deliver(path, change.apply(l.wrong));
                EXPECT_EQ(c.Trace(), before);

                c.Deliver(path, l.good);
                l.handled(c);
            }
        }
    }
}

} // namespace
