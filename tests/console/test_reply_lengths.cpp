// A reply of the wrong length is not that reply.  On the serial line a
// status, event or ring reply one byte too long, one byte too short or far
// too short, its sum adding up, leaves nothing behind in the console's real
// handlers (displays, memo, reports, registry, requests), and the true reply
// right after it is handled as usual.  A datagram is taken once it holds the
// reply's whole layout, in either form the panel may send (bare, or with a
// sum and end byte after it), and one short of the layout leaves nothing
// behind.  A version text is taken only where it ends inside the reply.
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

using testsupport::DatagramForm;

enum class Path { Serial, Datagram };

// How a reply reaches the console: on the serial line, or as a datagram of
// one of the panel's forms.
struct Delivery {
    Path path;
    DatagramForm form = DatagramForm::Summed;
    std::string Name() const
    {
        if (path == Path::Serial)
            return "serial";
        return form == DatagramForm::Bare ? "bare datagram" : "summed datagram";
    }
};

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

    // A reply body (address, letter, data) as the panel sends it: framed
    // with its sum, or as its datagram.
    void Deliver(const Delivery& how, const Bytes& body)
    {
        if (how.path == Path::Serial) {
            linkfakes::Feed(link, testsupport::FrameReply(body));
            return;
        }
        const Bytes d = testsupport::ReplyDatagram(body, how.form);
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

Bytes OneMore(Bytes b)
{
    b.push_back(0x5A);
    return b;
}
Bytes OneShort(Bytes b)
{
    b.pop_back();
    return b;
}
Bytes FarShort(Bytes b)
{
    b.resize(b.size() / 2);
    return b;
}
Bytes AsLaidOut(Bytes b)
{
    return b;
}

// A reply's length changed, on one way in.  Taken: the true reply so changed
// is handled.  Not taken: a reply of its own values so changed leaves
// nothing, and the true reply after it is handled.
struct Change {
    const char* name;
    Delivery how;
    Bytes (*apply)(Bytes);
    bool taken;
};

const Change kChanges[] = {
    {"one byte too long", {Path::Serial}, OneMore, false},
    {"one byte too short", {Path::Serial}, OneShort, false},
    {"far too short", {Path::Serial}, FarShort, false},
    {"as laid out", {Path::Datagram, DatagramForm::Bare}, AsLaidOut, true},
    {"as laid out", {Path::Datagram, DatagramForm::Summed}, AsLaidOut, true},
    {"a byte more", {Path::Datagram, DatagramForm::Bare}, OneMore, true},
    {"one byte short", {Path::Datagram, DatagramForm::Bare}, OneShort, false},
    {"far too short", {Path::Datagram, DatagramForm::Bare}, FarShort, false},
    {"far too short", {Path::Datagram, DatagramForm::Summed}, FarShort, false},
};

TEST(ReplyLengths, AReplyIsTakenAtItsLayoutOnEachPathAndOfAnotherLengthLeavesNothing)
{
    for (const Change& change : kChanges) {
        for (const Letter& l : Letters()) {
            SCOPED_TRACE(change.how.Name() + ", '" + l.letter + "' " + change.name);
            Console c;
            c.Deliver(change.how, testsupport::StatusBody(TruePanel()));
            ASSERT_EQ(c.link.DeviceCount, 1);
            if (change.taken) {
                c.Deliver(change.how, change.apply(l.good));
                l.handled(c);
                continue;
            }
            const std::string before = c.Trace();
            c.Deliver(change.how, change.apply(l.wrong));
            EXPECT_EQ(c.Trace(), before);

            c.Deliver(change.how, l.good);
            l.handled(c);
        }
    }
}

// A version reply whose text has no end inside the reply, after a true one
// that left its text and its end in RxBuf: shown nowhere, and the true reply
// after it is shown.
TEST(ReplyLengths, AVersionTextIsTakenOnlyWhereItEndsInsideTheReply)
{
    const Bytes panelVersion = {0x30, 'V', 'F', 'a', 'k', 'e', 'P', 'a', 'n', 'e', 'l', ' ', '1', '.', '0', 0};
    struct Case {
        const char* name;
        std::function<void(Console&)> deliver;
    };
    const Case cases[] = {
        {"serial frame of the address and letter alone",
         [](Console& c) { linkfakes::Feed(c.link, {0xAA, 0x03, 0x30, 0x56, 0x86, 0xAA, 0x02}); }},
        {"datagram of four letters",
         [](Console& c) {
             const Bytes d = {0x03, 0x30, 0x56, 0x58, 0x59, 0x5A, 0x57};
             c.unit.Pult->UdpReceive(d.data(), int32_t(d.size()), "127.0.0.3", "1501");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Console c;
        c.Deliver({Path::Serial}, panelVersion);
        ASSERT_EQ(c.host.memo, (std::vector<std::string>{"Verse=FakePanel 1.0"}));
        ASSERT_EQ(c.reports.udal.size(), 1u);

        k.deliver(c);
        EXPECT_EQ(c.host.memo.size(), 1u) << c.host.memo.back();
        EXPECT_EQ(c.reports.udal.size(), 1u) << c.reports.udal.back();

        for (const Delivery& how :
             {Delivery{Path::Serial}, Delivery{Path::Datagram, DatagramForm::Bare}, Delivery{Path::Datagram}}) {
            c.Deliver(how, {0x30, 'V', '2', '.', '1', 0});
            EXPECT_EQ(c.host.memo.back(), "Verse=2.1") << how.Name();
        }
        EXPECT_EQ(c.host.memo.size(), 4u);
        EXPECT_EQ(c.reports.udal.size(), 4u);
    }
}

} // namespace
