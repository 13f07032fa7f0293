// The event download of the built console against the fake panel over a
// pseudo-terminal: one record per poll until the read position reaches the
// ring end, the position stored after every accepted record and taken up
// again after a restart and after a change of panel, records that must not
// move it, a new panel whose settings file cannot be written, an event report
// that cannot be written, the version reply, and the replies of the close's
// last second.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/Program.h"
#include "console/Registry.h"
#include "console/UServisMorv.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "tests/e2e/ConsoleProcess.h"
#include "tests/support/AwaitShowing.h"
#include "tests/support/FakePanel.h"
#include "tests/support/SmallDisk.h"

namespace {

using testsupport::Bytes;
using testsupport::FakePanel;
using testsupport::PanelEvent;
using testsupport::PanelModel;
using testsupport::PanelTimeOf;
using testsupport::ReceivedCommand;
using testsupport::Reply;

constexpr uint64_t kPanelX = 0x0123456789ABull;  // the model's default ID
constexpr uint64_t kPanelY = 0xFEDCBA987654ull;

uint32_t Tick() { return platform::SystemClock().TickCount(); }

uint16_t IndexOf(const ReceivedCommand& c) { return static_cast<uint16_t>(c.data[0] | (c.data[1] << 8)); }

struct Download : e2e::ConsoleTest {
    // The stored text of a key ("" when missing), read as the console reads it.
    std::string Stored(const std::string& section, const std::string& key = "index") const
    {
        platform::IniFile ini(Path("VZ2.ini"));
        return ini.ReadString(section, key, "");
    }
    // The close, in order; then the event report without its banners, the
    // PC times masked.
    std::vector<std::string> CloseAndReadEvents()
    {
        Terminate();
        WaitExit();
        return e2e::EventLinesOf(ReportLines("ReportUdal"));
    }
    // Until the panel has been asked for n events and then polled once more.
    // The close's one-second wait follows, so a request that the answer to
    // that poll would make still reaches the panel before the console ends.
    bool WaitForDownload(const FakePanel& panel, std::size_t n)
    {
        return e2e::WaitFor([&] {
            const std::string letters = e2e::CommandLetters(panel);
            std::size_t g = 0;
            for (char c : letters)
                g += c == 'G';
            const std::size_t lastG = letters.rfind('G');
            return g >= n && lastG != std::string::npos && letters.size() - lastG > 1;
        });
    }
    // The read position stored for the first panel, 0 when none.
    unsigned StoredIndex() const;
    // A panel of a long ring answering flat out, and the console started on it.
    std::unique_ptr<FakePanel> StartFlatOutDownload();
};

// Each 'G' request must come with the poll just before it: "AGAGA...A".
void ExpectOneRequestPerPoll(const std::string& letters, std::size_t requests)
{
    std::string expected = "A";
    for (std::size_t i = 0; i < requests; ++i)
        expected += "GA";
    ASSERT_GE(letters.size(), expected.size()) << letters;
    EXPECT_EQ(letters.substr(0, expected.size()), expected);
    EXPECT_EQ(letters.find_first_not_of('A', expected.size()), std::string::npos) << letters;
}

// What the settings file said when each 'G' arrived at the panel.
struct RequestLog {
    struct Entry {
        int panel;          // which of the test's panels was answering
        unsigned index;     // the index asked for
        std::string stored; // key index of that panel's section at that moment
    };
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    void Add(Entry e)
    {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(e));
    }
    std::vector<Entry> All() const
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

// ---- a ring downloaded to its end -------------------------------------------

struct RingCase {
    const char* name;
    uint16_t capacity;
    uint16_t ringStart, ringEnd;
    std::string vz2;                                    // the settings file at start
    std::vector<std::pair<uint16_t, PanelEvent>> ring;  // the records at their positions
    std::vector<unsigned> requests;                     // 'G' indexes in order
    std::vector<std::string> stored;                    // key index at each request
    std::vector<std::string> lines;                     // the event report (PC time "*")
    std::string finalIndex;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

const std::string kFreshSettings = "[General]\r\nUDP=0\r\n";

std::vector<RingCase> RingCases()
{
    return {
        {"FromTheStart",
         64,
         0,
         4,
         kFreshSettings,
         {{0, {kPanelX, 3, 1, 2, PanelTimeOf(2026, 12, 14, 9, 5, 0)}},
          {1, {0x0000000000FFull, 39, 0, 0, 0}},
          {2, {kPanelX, 45, 0xF, 0xA, 0xFFFFFFFFu}},
          {3, {kPanelX, 200, 3, 0xA, 2678400u + 28u * 86400u}}},
         {0, 1, 2, 3},
         {"0", "1", "2", "3"},
         {"ind=  0;tPC=*;t=09:05:00 14.12.2026;ID=0123456789AB;Zar=1;Sm=2;Ud=03;Klic On",
          "ind=  1;tPC=*;t=00:00:00 01.01.2000;ID=0000000000FF;Zar=0;Sm=0;Ud=27; *** RESET ***",
          "ind=  2;tPC=*;t=06:28:15 18.08.2133;ID=0123456789AB;Zar=F;Sm=A;Ud=2D;Tlak OK",
          "ind=  3;tPC=*;t=00:00:00 29.02.2000;ID=0123456789AB;Zar=3;Sm=A;Ud=00;????"},
         "4"},
        // A panel met before, read up to 2 of a ring of 4 that has wrapped.
        {"WrappingAtTheCapacity",
         4,
         2,
         1,
         "[General]\r\nUDP=0\r\nPocetZar=1\r\n[Zar0]\r\nindex=2\r\nid=0123456789AB\r\n",
         {{2, {kPanelX, 8, 2, 1, PanelTimeOf(2026, 1, 31, 23, 59, 59)}},
          {3, {kPanelX, 32, 0, 0, PanelTimeOf(2027, 3, 1, 0, 0, 1)}},
          {0, {kPanelX, 40, 4, 5, PanelTimeOf(2027, 3, 1, 0, 0, 2)}}},
         {2, 3, 0},
         {"2", "3", "0"},
         {"ind=  2;tPC=*;t=23:59:59 31.01.2026;ID=0123456789AB;Zar=2;Sm=1;Ud=08;Poplach na smycce",
          "ind=  3;tPC=*;t=00:00:01 01.03.2027;ID=0123456789AB;Zar=0;Sm=0;Ud=20;Chyba Site",
          "ind=  0;tPC=*;t=00:00:02 01.03.2027;ID=0123456789AB;Zar=4;Sm=5;Ud=28; *** RESET HASENI ***"},
         "1"},
    };
}

struct RingDownload : Download, ::testing::WithParamInterface<RingCase> {};

TEST_P(RingDownload, OneRecordPerPollUntilTheRingEnd)
{
    const RingCase& c = GetParam();
    PanelModel model;
    model.ringCapacity = c.capacity;
    model.ringStart = c.ringStart;
    model.ringEnd = c.ringEnd;
    FakePanel panel(platform::SystemClock(), model);
    for (const auto& [index, event] : c.ring)
        panel.SetEvent(index, event);
    RequestLog log;
    panel.SetReplyHook([&](const ReceivedCommand& cmd, Reply&) {
        if (cmd.letter == 'G')
            log.Add({0, IndexOf(cmd), Stored("Zar0")});
    });
    UsePanel(panel, c.vz2);
    Start();

    ASSERT_TRUE(WaitForDownload(panel, c.requests.size())) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();

    ExpectOneRequestPerPoll(e2e::CommandLetters(panel), c.requests.size());
    EXPECT_EQ(e2e::EventRequests(panel), c.requests);
    // Each accepted record's position was on disk before the next request.
    std::vector<std::string> stored;
    for (const auto& e : log.All())
        stored.push_back(e.stored);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(Stored("Zar0"), c.finalIndex);
    EXPECT_EQ(Stored("Zar0", "id"), "0123456789AB");
    EXPECT_EQ(Stored("General", "PocetZar"), "1");

    std::vector<std::string> expected;
    for (const std::string& l : c.lines)
        expected.push_back(e2e::WithSep(l));
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Rings, RingDownload, ::testing::ValuesIn(RingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- stop and restart ---------------------------------------------------------

PanelEvent Numbered(int i, uint64_t id = kPanelX)
{
    return {id, static_cast<uint8_t>(11 + i), static_cast<uint8_t>(i), 0, PanelTimeOf(2026, 6, 10, 8, 0, i)};
}

// The line of Numbered(i) at index i (PC time "*").
std::string NumberedLine(int i, const char* id = "0123456789AB")
{
    static const char* const names[] = {"Klid", "PredPoplachA", "PredpoplachB", "ResetA", "ResetB"};
    char text[160];
    std::snprintf(text, sizeof text, "ind=%3d;tPC=*;t=08:00:%02d 10.06.2026;ID=%s;Zar=%X;Sm=0;Ud=%02X;%s", i, i, id,
                  i, 11 + i, names[i]);
    return e2e::WithSep(text);
}

// A panel whose ring of 64 holds Numbered(0) .. Numbered(n - 1).
std::unique_ptr<FakePanel> NumberedPanel(int n)
{
    PanelModel model;
    model.ringCapacity = 64;
    auto panel = std::make_unique<FakePanel>(platform::SystemClock(), model);
    for (int i = 0; i < n; ++i)
        panel->AddEvent(Numbered(i));
    return panel;
}

TEST_F(Download, RestartResumesBehindTheLastAcceptedEvent)
{
    constexpr int kEvents = 5;
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(kEvents);
    FakePanel& panel = *numbered;
    UsePanel(panel);

    Start();
    ASSERT_TRUE(e2e::WaitFor([&] { return Stored("Zar0") == "2"; }));
    Terminate();
    WaitExit();
    // Every record asked for in the first run was accepted and stored, also
    // one answered during the close.
    const std::vector<unsigned> first = e2e::EventRequests(panel);
    ASSERT_GE(first.size(), 2u);
    ASSERT_EQ(Stored("Zar0"), std::to_string(first.size()));

    panel.ClearCommands();
    Start();
    ASSERT_TRUE(WaitForDownload(panel, kEvents - first.size())) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();

    // The second run's first poll asks for the record behind the stored one.
    ExpectOneRequestPerPoll(e2e::CommandLetters(panel), kEvents - first.size());
    std::vector<unsigned> rest;
    for (unsigned i = static_cast<unsigned>(first.size()); i < kEvents; ++i)
        rest.push_back(i);
    EXPECT_EQ(e2e::EventRequests(panel), rest);
    EXPECT_EQ(Stored("Zar0"), std::to_string(kEvents));
    EXPECT_EQ(Stored("General", "PocetZar"), "1");

    // Each record once, in ring order, across both runs.
    std::vector<std::string> expected;
    for (int i = 0; i < kEvents; ++i)
        expected.push_back(NumberedLine(i));
    EXPECT_EQ(lines, expected);
    int starts = 0, ends = 0;
    for (const std::string& l : ReportLines("ReportUdal")) {
        starts += l.find("******* Rep Start *******") != std::string::npos;
        ends += l.find("******* Rep End *******") != std::string::npos;
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
}

TEST_F(Download, DamagedPanelCountDoesNotHoldUpTheFirstReply)
{
    // PocetZar names two billion panels; the file holds one of them, this
    // panel, read up to position 2.  The search looks only at what the file
    // holds, so the first status reply is handled at once, the download goes
    // on from 2, a signal is answered, and the count stays as it was.
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(4);
    FakePanel& panel = *numbered;
    UsePanel(panel, "[General]\r\nUDP=0\r\nPocetZar=2000000000\r\n[Zar1999999999]\r\nindex=2\r\n"
                    "id=0123456789AB\r\n");
    Start();
    ASSERT_TRUE(WaitForDownload(panel, 2)) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(lines, (std::vector<std::string>{NumberedLine(2), NumberedLine(3)}));
    EXPECT_EQ(Stored("Zar1999999999"), "4");
    EXPECT_EQ(Stored("General", "PocetZar"), "2000000000");
    EXPECT_EQ(ReportLines("ReportData").size(), 2 + e2e::CommandsOf(panel, 'A').size());
}

// ---- two panels -----------------------------------------------------------------

TEST_F(Download, TwoPanelsAlternatingEachResumeAtTheirOwnPosition)
{
    // The serial line reaches panel X at even polls and panel Y at odd ones;
    // each has a ring of two records of its own.
    PanelModel models[2];
    models[0].masterId = kPanelX;
    models[1].masterId = kPanelY;
    for (PanelModel& m : models) {
        m.ringCapacity = 64;
        m.ringEnd = 2;
    }
    const PanelEvent events[2][2] = {{Numbered(0, kPanelX), Numbered(1, kPanelX)},
                                     {Numbered(0, kPanelY), Numbered(1, kPanelY)}};
    FakePanel panel(platform::SystemClock(), models[0]);
    std::mutex mutex;
    int polls = 0, answering = 0;
    RequestLog log;
    panel.SetReplyHook([&](const ReceivedCommand& cmd, Reply& reply) {
        std::lock_guard lock(mutex);
        if (cmd.letter == 'A') {
            answering = polls++ % 2;
            reply.body = testsupport::StatusBody(models[answering]);
        } else if (cmd.letter == 'G') {
            const uint16_t index = IndexOf(cmd);
            // X registers first (Zar0), Y second (Zar1).
            log.Add({answering, index, Stored("Zar" + std::to_string(answering))});
            reply.body = testsupport::EventBody(models[answering], index, events[answering][index % 2]);
        }
    });
    UsePanel(panel);
    Start();

    ASSERT_TRUE(WaitForDownload(panel, 4)) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();

    ExpectOneRequestPerPoll(e2e::CommandLetters(panel), 4);
    const std::vector<RequestLog::Entry> asked = log.All();
    ASSERT_EQ(asked.size(), 4u);
    const std::vector<std::pair<int, unsigned>> expectedAsked = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::make_pair(asked[i].panel, asked[i].index), expectedAsked[i]);
        // The panel's own stored position, taken up again at the change.
        EXPECT_EQ(asked[i].stored, std::to_string(asked[i].index));
    }
    EXPECT_EQ(Stored("General", "PocetZar"), "2");
    EXPECT_EQ(Stored("Zar0", "id"), "0123456789AB");
    EXPECT_EQ(Stored("Zar0"), "2");
    EXPECT_EQ(Stored("Zar1", "id"), "FEDCBA987654");
    EXPECT_EQ(Stored("Zar1"), "2");
    EXPECT_EQ(lines, (std::vector<std::string>{NumberedLine(0), NumberedLine(0, "FEDCBA987654"), NumberedLine(1),
                                               NumberedLine(1, "FEDCBA987654")}));
}

// ---- records that do not move the read position -------------------------------

TEST_F(Download, RecordWithAnImpossibleDateIsRequestedAgainAtTheNextPoll)
{
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(3);
    FakePanel& panel = *numbered;
    // Record 1 comes first stamped 31 April, then 29 February of a year that
    // is no leap year, then as it should be.
    const uint32_t impossible[] = {PanelTimeOf(2026, 4, 31, 12, 0, 0), PanelTimeOf(2001, 2, 29, 12, 0, 0)};
    int askedFor1 = 0;
    RequestLog log;
    panel.SetReplyHook([&](const ReceivedCommand& cmd, Reply& reply) {
        if (cmd.letter != 'G')
            return;
        const uint16_t index = IndexOf(cmd);
        log.Add({0, index, Stored("Zar0")});
        if (index == 1 && askedFor1 < 2) {
            PanelEvent e = Numbered(1);
            e.time = impossible[askedFor1++];
            reply.body = testsupport::EventBody(panel.Model(), index, e);
        }
    });
    UsePanel(panel);
    Start();

    ASSERT_TRUE(WaitForDownload(panel, 5)) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();

    ExpectOneRequestPerPoll(e2e::CommandLetters(panel), 5);
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>{0, 1, 1, 1, 2}));
    std::vector<std::string> stored;
    for (const auto& e : log.All())
        stored.push_back(e.stored);
    EXPECT_EQ(stored, (std::vector<std::string>{"0", "1", "1", "1", "2"}));
    EXPECT_EQ(Stored("Zar0"), "3");
    // Nothing of the discarded replies reached the report.
    EXPECT_EQ(lines, (std::vector<std::string>{NumberedLine(0), NumberedLine(1), NumberedLine(2)}));
}

// A glitch on the line adds a byte inside a frame, and about one such frame
// in 256 still has a sum that adds up.  Here every status and event reply
// comes first so damaged, naming another panel and a record of a year the
// panel never wrote, and then as the panel sent it: only the true ones count.
TEST_F(Download, RepliesWithAByteAddedAreNotTakenForThePanels)
{
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(3);
    FakePanel& panel = *numbered;
    PanelModel other = panel.Model();
    other.masterId = 0x2345678944ABull;
    other.ringEnd = 11;
    other.ringCapacity = 12;
    other.led0 = 0xF0F4;
    other.measurements[6] = 819;
    const PanelEvent never{other.masterId, 8, 2, 3, PanelTimeOf(2093, 5, 17, 13, 44, 2)};
    panel.SetReplyHook([other, never](const ReceivedCommand& cmd, Reply& reply) {
        Bytes body;
        if (cmd.letter == 'A')
            body = testsupport::StatusBody(other);
        else if (cmd.letter == 'G')
            body = testsupport::EventBody(other, IndexOf(cmd), never);
        else
            return;
        body.insert(body.begin() + 5, 0x44);
        Bytes wire = testsupport::FrameReply(body);
        const Bytes good = testsupport::FrameReply(reply.body);
        wire.insert(wire.end(), good.begin(), good.end());
        reply.wire = wire;
    });
    UsePanel(panel);
    Start();

    ASSERT_TRUE(WaitForDownload(panel, 3)) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();
    ExpectOneRequestPerPoll(e2e::CommandLetters(panel), 3);
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(lines, (std::vector<std::string>{NumberedLine(0), NumberedLine(1), NumberedLine(2)}));
    EXPECT_EQ(Stored("Zar0"), "3");
    EXPECT_EQ(Stored("General", "PocetZar"), "1");
    for (const std::string& l : ReportLines("ReportData"))
        EXPECT_EQ(l.find("2345678944AB"), std::string::npos) << l;
}

// The file's identity and content: any write replaces the file.
std::string FileState(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "missing";
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ctim.tv_nsec) + "\n" + s.str();
}

TEST_F(Download, RecordForAnotherIndexIsLoggedWithoutMovingTheReadPosition)
{
    PanelModel model;
    model.ringCapacity = 64;
    FakePanel panel(platform::SystemClock(), model);
    for (int i = 0; i < 3; ++i)
        panel.AddEvent(Numbered(i));
    std::mutex mutex;
    std::vector<std::string> filesAtRequestFor1;
    panel.SetReplyHook([&](const ReceivedCommand& cmd, Reply& reply) {
        if (cmd.letter != 'G' || IndexOf(cmd) != 1)
            return;
        std::lock_guard lock(mutex);
        filesAtRequestFor1.push_back(FileState(Path("VZ2.ini")));
        if (filesAtRequestFor1.size() == 1)
            reply.body = testsupport::EventBody(panel.Model(), 7, {kPanelX, 33, 2, 3, PanelTimeOf(2026, 6, 10, 7, 0, 0)});
    });
    UsePanel(panel);
    Start();

    ASSERT_TRUE(WaitForDownload(panel, 4)) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();

    ExpectOneRequestPerPoll(e2e::CommandLetters(panel), 4);
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>{0, 1, 1, 2}));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(filesAtRequestFor1.size(), 2u);
        // Between the two requests for 1 the settings file was not written.
        EXPECT_EQ(filesAtRequestFor1[0], filesAtRequestFor1[1]);
    }
    EXPECT_EQ(Stored("Zar0"), "3");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         NumberedLine(0),
                         e2e::WithSep("ind=  7;tPC=*;t=07:00:00 10.06.2026;ID=0123456789AB;Zar=2;Sm=3;Ud=21;Tamper On"),
                         NumberedLine(1), NumberedLine(2)}));
}

// ---- an event report that cannot be written -------------------------------------

// Record i of a long ring: all alike but for the index, so its line is known.
PanelEvent Plain() { return {kPanelX, 11, 1, 2, PanelTimeOf(2026, 6, 10, 8, 0, 0)}; }

std::string PlainLine(unsigned i)
{
    char text[128];
    std::snprintf(text, sizeof text, "ind=%3u;tPC=*;t=08:00:00 10.06.2026;ID=0123456789AB;Zar=1;Sm=2;Ud=0B;Klid", i);
    return e2e::WithSep(text);
}

std::string TodaysEventReport()
{
    const platform::DateTime now = platform::SystemClock().Now();
    char name[64];
    std::snprintf(name, sizeof name, "ReportUdal/VZ2_Udal_%04d%02d%02d.txt", now.year, now.month, now.day);
    return name;
}

// The panel answers every record with the record and its ring end, so the
// console asks for the next one at once: the download runs as fast as the
// line and the disk allow.  Its status records name the ring end just behind
// the last record asked for, so a poll starts no chain of its own while the
// download keeps up.
void AnswerFlatOut(FakePanel& panel, const PanelModel& model)
{
    auto lastAsked = std::make_shared<std::optional<unsigned>>();
    auto mutex = std::make_shared<std::mutex>();
    panel.SetReplyHook([model, lastAsked, mutex](const ReceivedCommand& cmd, Reply& reply) {
        std::lock_guard lock(*mutex);
        if (cmd.letter == 'A') {
            PanelModel m = model;
            if (*lastAsked)
                m.ringEnd = static_cast<uint16_t>(**lastAsked + 1);
            reply.body = testsupport::StatusBody(m);
        } else if (cmd.letter == 'G') {
            const uint16_t i = IndexOf(cmd);
            *lastAsked = i;
            Bytes wire = testsupport::FrameReply(testsupport::EventBody(model, i, Plain()));
            const Bytes end = testsupport::FrameReply(testsupport::RingEndBody(model));
            wire.insert(wire.end(), end.begin(), end.end());
            reply.wire = wire;
        }
    });
}

unsigned StoredNumber(const std::string& text) { return text.empty() ? 0 : static_cast<unsigned>(std::stoul(text)); }

unsigned Download::StoredIndex() const { return StoredNumber(Stored("Zar0")); }

std::unique_ptr<FakePanel> Download::StartFlatOutDownload()
{
    PanelModel model;
    model.ringCapacity = 65535;
    model.ringEnd = 60000;
    auto panel = std::make_unique<FakePanel>(platform::SystemClock(), model);
    AnswerFlatOut(*panel, model);
    UsePanel(*panel);
    Start();
    return panel;
}

TEST_F(Download, FullDiskHoldsTheDownloadUntilThereIsRoomAgain)
{
    testsupport::SmallDisk disk(Path("ReportUdal"), 1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Failure();
    const std::unique_ptr<FakePanel> panel = StartFlatOutDownload();
    const auto stored = [&] { return StoredIndex(); };
    ASSERT_TRUE(e2e::WaitFor([&] { return stored() >= 20; })) << e2e::CommandLetters(*panel);

    // The disk fills under the running download.  The report's last page
    // still takes a few lines; then the record awaited must be asked for
    // again and again, its position kept.
    ASSERT_TRUE(disk.Fill());
    const unsigned filledAt = stored();
    const auto askedAgain = [&] {
        const std::vector<unsigned> asked = e2e::EventRequests(*panel);
        constexpr std::size_t kTimes = 5;
        if (asked.size() < kTimes)
            return false;
        for (std::size_t k = asked.size() - kTimes; k < asked.size(); ++k)
            if (asked[k] != asked.back())
                return false;
        return stored() == asked.back();
    };
    bool held = false;
    ASSERT_TRUE(e2e::WaitFor([&] { return (held = askedAgain()) || stored() >= filledAt + 500; }));
    const unsigned heldAt = stored();
    EXPECT_TRUE(held) << "the position went on from " << filledAt << " to " << heldAt << " on a full disk";

    // Room again: the download goes on by itself.
    disk.MakeRoom();
    ASSERT_TRUE(e2e::WaitFor([&] { return stored() >= heldAt + 50; })) << "held at " << heldAt;
    Terminate();
    WaitExit();

    const unsigned last = stored();
    const std::vector<std::string> lines = e2e::EventLinesOf(ReportLines("ReportUdal"));
    // Whole lines only: a write the full disk cut short left nothing behind.
    std::vector<std::string> cut;
    for (const std::string& l : lines)
        if (l.size() <= 4 || PlainLine(StoredNumber(l.substr(4, l.find(';') - 4))) != l)
            cut.push_back(l);
    EXPECT_TRUE(cut.empty()) << cut.size() << " lines not whole, the first: " << cut.front();
    std::vector<unsigned> lost;
    for (unsigned i = 0; i < last; ++i)
        if (std::find(lines.begin(), lines.end(), PlainLine(i)) == lines.end())
            lost.push_back(i);
    EXPECT_TRUE(lost.empty()) << lost.size() << " of the " << last << " records behind the stored position lost, from "
                              << lost.front() << " to " << lost.back();
}

// Nothing locks a report's name on this system: the day's report removed
// under a running download, alone and then with its folder, is made again
// at its name, and every record accepted after the removal has its line
// there; the download is never held up.
TEST_F(Download, ReportRemovedUnderARunningDownloadIsMadeAgain)
{
    const std::unique_ptr<FakePanel> panel = StartFlatOutDownload();
    const auto stored = [&] { return StoredIndex(); };
    ASSERT_TRUE(e2e::WaitFor([&] { return stored() >= 20; })) << e2e::CommandLetters(*panel);

    const std::string folder = Path("ReportUdal");
    const std::string report = Path(TodaysEventReport());
    struct Removal {
        const char* name;
        std::function<bool()> remove;
    };
    const Removal removals[] = {
        {"the report", [&] { return ::unlink(report.c_str()) == 0; }},
        {"its folder", [&] { return QDir(QString::fromStdString(folder)).removeRecursively(); }},
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.name);
        ASSERT_TRUE(removal.remove());
        // The record being handled as the position is read may have been
        // written before the removal and stored just after it: its line is
        // rightly in the removed file.  The position stored behind it comes
        // after the read, and only then is the next record written: every
        // record from that one on is accepted after the removal.
        const unsigned after = stored() + 1;
        const auto linesAfter = [&] {
            std::vector<std::string> missing;
            const std::vector<std::string> lines = e2e::EventLinesOf(ReportLines("ReportUdal"));
            for (unsigned i = after; i < after + 50; ++i)
                if (std::find(lines.begin(), lines.end(), PlainLine(i)) == lines.end())
                    missing.push_back(PlainLine(i));
            return missing;
        };
        ASSERT_TRUE(e2e::WaitFor([&] { return stored() >= after + 50; })) << "held at " << stored();
        const std::vector<std::string> missing = linesAfter();
        EXPECT_TRUE(missing.empty()) << missing.size() << " of the 50 records accepted after the removal are not in "
                                     << report << ", the first: " << missing.front();
    }
    Terminate();
    WaitExit();
}

// The settings file on a full disk when a new panel first answers: the
// panel is registered only once its section can be written, and not one of
// its records is asked for before that.  After a restart the download goes
// on behind the stored position.
TEST_F(Download, NewPanelOnAFullSettingsDiskIsRegisteredOnceThereIsRoom)
{
    // VZ2.ini names a file on a small disk of its own.
    testsupport::SmallDisk disk(Path("settings"), 1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Failure();
    WriteFile("settings/VZ2.ini", kFreshSettings);
    ASSERT_EQ(::symlink("settings/VZ2.ini", Path("VZ2.ini").c_str()), 0);
    constexpr int kEvents = 5;
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(kEvents);
    FakePanel& panel = *numbered;
    UsePanel(panel);
    ASSERT_TRUE(disk.Fill());
    Start();

    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::CommandsOf(panel, 'A').size() >= 3; })) << e2e::CommandLetters(panel);
    EXPECT_EQ(e2e::EventRequests(panel), std::vector<unsigned>{}) << "records asked for before the registration";
    disk.MakeRoom();
    ASSERT_TRUE(WaitForDownload(panel, kEvents)) << e2e::CommandLetters(panel);
    Terminate();
    WaitExit();

    // Every section a panel's, counted; the position that of the records kept.
    const auto expectRegistry = [&] {
        platform::IniFile ini(Path("VZ2.ini"));
        int panels = 0;
        for (const std::string& section : ini.ReadSections()) {
            if (!kelvora::Registry::SectionNumber(section))
                continue;
            ++panels;
            EXPECT_TRUE(ini.ValueExists(section, "id")) << "[" << section << "] without id";
        }
        EXPECT_EQ(Stored("General", "PocetZar"), std::to_string(panels));
        EXPECT_EQ(Stored("Zar0", "id"), "0123456789AB");
        EXPECT_EQ(Stored("Zar0"), std::to_string(e2e::EventLinesOf(ReportLines("ReportUdal")).size()));
    };
    expectRegistry();

    panel.ClearCommands();
    Start();
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::CommandsOf(panel, 'A').size() >= 2; })) << e2e::CommandLetters(panel);
    Terminate();
    WaitExit();
    EXPECT_EQ(e2e::EventRequests(panel), std::vector<unsigned>{}) << "records asked for a second time";
    expectRegistry();
    std::vector<std::string> expected;
    for (int i = 0; i < kEvents; ++i)
        expected.push_back(NumberedLine(i));
    EXPECT_EQ(e2e::EventLinesOf(ReportLines("ReportUdal")), expected);
}

// The application of a console run in this process, its error boxes
// recorded.
struct RecordingApp {
    platform::Application app;
    std::vector<std::string> boxes;
    explicit RecordingApp(const std::string& dir)
    {
        app.SetTitle("Tarnex2");
        app.SetExeDir(dir);
        app.SetErrorBox([this](const std::string&, const std::string& text) { boxes.push_back(text); });
    }
};

// The console's window in this process, for the tests that read its memo
// (it cannot be seen from outside the program); it polls every 100 ms.
struct ConsoleWindow : RecordingApp {
    kelvora::Program program;
    kelvora::TForm1 form;
    explicit ConsoleWindow(const std::string& dir)
        : RecordingApp(dir), program(platform::SystemClock(), dir), form(app, program)
    {
    }
    bool Show()
    {
        if (!testsupport::ShowAndAwaitShowing(form))
            return false;
        form.SpinEditRefresh->SetValue(100);
        return true;
    }
    // The memo lines that begin with start, in order.
    std::vector<std::string> MemoLines(const std::string& start) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < form.Memo1->LineCount(); ++i)
            if (form.Memo1->Line(i).rfind(start, 0) == 0)
                out.push_back(form.Memo1->Line(i));
        return out;
    }
};

// The stamped measurement lines of a panel in the data report.
std::size_t DataLinesOf(const std::vector<std::string>& report, const std::string& id)
{
    return static_cast<std::size_t>(std::count_if(report.begin(), report.end(), [&](const std::string& l) {
        return e2e::HasReportStamp(l) && l.compare(e2e::kReportStampSize, 4 + id.size() + 1, ";ID=" + id + ";") == 0;
    }));
}

// A read-only settings file when a new panel first answers: while the panel
// cannot be registered none of its records is asked for, but every status
// reply still gives its data line, and the memo tells the failure once.
// Once the file can be written the panel is registered and its records are
// downloaded, each once.  The memo is read from the window, so the console
// runs in this process, with a poll interval of 100 ms.
TEST_F(Download, NewPanelWithAReadOnlySettingsFileKeepsItsMeasurementsUntilItIsRegistered)
{
    constexpr int kEvents = 5;
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(kEvents);
    FakePanel& panel = *numbered;
    UsePanel(panel);
    // The settings file never replaces a file without write permission, even
    // for a privileged caller: this holds when the tests run as root.
    ASSERT_EQ(::chmod(Path("VZ2.ini").c_str(), 0444), 0);

    ConsoleWindow console(dir);
    ASSERT_TRUE(console.Show());

    ASSERT_TRUE(e2e::WaitFor([&] { return DataLinesOf(ReportLines("ReportData"), "0123456789AB") >= 8; }))
        << e2e::CommandLetters(panel);
    EXPECT_EQ(e2e::EventRequests(panel), std::vector<unsigned>{}) << "records asked for before the registration";
    EXPECT_EQ(Stored("General", "PocetZar"), "");
    EXPECT_EQ(console.MemoLines("Unable to "),
              (std::vector<std::string>{"Unable to write to " + Path("VZ2.ini") + ": Permission denied"}));

    ASSERT_EQ(::chmod(Path("VZ2.ini").c_str(), 0644), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return Stored("Zar0") == std::to_string(kEvents); })) << e2e::CommandLetters(panel);
    const std::size_t pollsBefore = e2e::CommandsOf(panel, 'A').size();
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::CommandsOf(panel, 'A').size() >= pollsBefore + 2; }));
    console.form.close();
    console.program.Finalize();

    EXPECT_EQ(console.MemoLines("Unable to ").size(), 1u);
    EXPECT_EQ(console.MemoLines("ind=").size(), static_cast<std::size_t>(kEvents));
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>{0, 1, 2, 3, 4}));
    std::vector<std::string> expected;
    for (int i = 0; i < kEvents; ++i)
        expected.push_back(NumberedLine(i));
    EXPECT_EQ(e2e::EventLinesOf(ReportLines("ReportUdal")), expected);
    EXPECT_EQ(Stored("General", "PocetZar"), "1");
    EXPECT_EQ(Stored("Zar0", "id"), "0123456789AB");
    // Every poll's reply was handled, each with its line.
    EXPECT_EQ(DataLinesOf(ReportLines("ReportData"), "0123456789AB"), e2e::CommandsOf(panel, 'A').size());
    EXPECT_TRUE(console.boxes.empty()) << console.boxes.front();
}

// The same on the built program, as a user starts it, for what shows outside
// it: a data line at every status reply while the new panel cannot be
// registered, no record asked for, then each record once.
TEST_F(Download, ReadOnlySettingsFileCostsTheProgramNoMeasurement)
{
    constexpr int kEvents = 3;
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(kEvents);
    FakePanel& panel = *numbered;
    UsePanel(panel);
    ASSERT_EQ(::chmod(Path("VZ2.ini").c_str(), 0444), 0);

    Start();
    ASSERT_TRUE(e2e::WaitFor([&] { return DataLinesOf(ReportLines("ReportData"), "0123456789AB") >= 3; }))
        << "no data line while the panel cannot be registered: " << e2e::CommandLetters(panel);
    EXPECT_EQ(e2e::EventRequests(panel), std::vector<unsigned>{}) << "records asked for before the registration";

    ASSERT_EQ(::chmod(Path("VZ2.ini").c_str(), 0644), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return Stored("Zar0") == std::to_string(kEvents); })) << e2e::CommandLetters(panel);
    const std::vector<std::string> lines = CloseAndReadEvents();
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(lines, (std::vector<std::string>{NumberedLine(0), NumberedLine(1), NumberedLine(2)}));
    EXPECT_EQ(Stored("General", "PocetZar"), "1");
    // Every poll answered before the close has its line.
    EXPECT_GE(DataLinesOf(ReportLines("ReportData"), "0123456789AB") + 1, e2e::CommandsOf(panel, 'A').size());
}

// The memo cannot be seen from outside the program, so this one runs the
// console's window in this process, with a poll interval of 100 ms.
TEST_F(Download, ReportThatCannotBeOpenedHoldsTheDownloadAndSaysSoOnce)
{
    const std::unique_ptr<FakePanel> numbered = NumberedPanel(3);
    FakePanel& panel = *numbered;
    UsePanel(panel);
    // A folder where the day's report belongs: the report cannot be opened.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(TodaysEventReport()))));

    ConsoleWindow console(dir);
    ASSERT_TRUE(console.Show());

    // Asked for the first record again and again, or (the fault) the ring
    // read to its end with nothing kept.
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::EventRequests(panel).size() >= 4 || Stored("Zar0") == "3"; }))
        << e2e::CommandLetters(panel);
    EXPECT_EQ(e2e::EventRequests(panel), (std::vector<unsigned>(e2e::EventRequests(panel).size(), 0)));
    EXPECT_EQ(Stored("Zar0"), "0");
    const std::vector<std::string> told = console.MemoLines("Unable to ");
    ASSERT_EQ(told.size(), 1u);
    const std::string prefix = "Unable to open " + Path(TodaysEventReport()) + ": ";
    EXPECT_EQ(told[0].rfind(prefix, 0), 0u) << told[0];
    EXPECT_GT(told[0].size(), prefix.size()) << "no reason given";
    EXPECT_TRUE(console.MemoLines("ind=").empty());

    // The way cleared, the next record's line opens the report.
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(Path(TodaysEventReport()))));
    ASSERT_TRUE(e2e::WaitFor([&] { return Stored("Zar0") == "3"; }));
    console.form.close();
    EXPECT_EQ(console.MemoLines("Unable to ").size(), 1u);
    EXPECT_EQ(console.MemoLines("ind=").size(), 3u);
    console.program.Finalize();
    EXPECT_EQ(e2e::EventLinesOf(ReportLines("ReportUdal")),
              (std::vector<std::string>{NumberedLine(0), NumberedLine(1), NumberedLine(2)}));
    EXPECT_TRUE(console.boxes.empty()) << console.boxes.front();
}

// ---- version reply --------------------------------------------------------------

// "HH.MM.SS DD.MM.YYYY ;" with fixed dots, whatever the regional separator.
bool IsVersionStamp(const std::string& s, const platform::DateTime& day1, const platform::DateTime& day2)
{
    char date1[16], date2[16];
    std::snprintf(date1, sizeof date1, "%02d.%02d.%04d", day1.day, day1.month, day1.year);
    std::snprintf(date2, sizeof date2, "%02d.%02d.%04d", day2.day, day2.month, day2.year);
    const std::string date = s.size() >= 19 ? s.substr(9, 10) : "";
    return s.size() >= 21 && e2e::IsDigits(s, 0, 2) && s[2] == '.' && e2e::IsDigits(s, 3, 2) && s[5] == '.' &&
           e2e::IsDigits(s, 6, 2) && s[8] == ' ' && (date == date1 || date == date2) && s.substr(19, 2) == " ;";
}

TEST_F(Download, VersionReplyGoesToTheEventReportBehindItsStamp)
{
    PanelModel model;  // ring end 0: no event is asked for
    FakePanel panel(platform::SystemClock(), model);
    UsePanel(panel);
    Start();
    // The console is reading the line once the panel is registered.
    ASSERT_TRUE(e2e::WaitFor([&] { return Stored("Zar0", "id") == "0123456789AB"; }));

    // 127 characters: markup and an 8-bit letter pass as they are.
    std::string longest = "Panel <b>2.7</b> \xE8 ";
    longest.resize(127, 'v');
    const auto versionFrame = [&](const std::string& text) {
        PanelModel m = model;
        m.version = text;
        return testsupport::FrameReply(testsupport::VersionBody(m));
    };
    const platform::DateTime before = platform::SystemClock().Now();
    Bytes frames = versionFrame(longest);
    const Bytes noEnd = versionFrame(std::string(128, 'x'));  // no 0 in the field: discarded
    const Bytes empty = versionFrame("");
    frames.insert(frames.end(), noEnd.begin(), noEnd.end());
    frames.insert(frames.end(), empty.begin(), empty.end());
    panel.SendRaw(frames);
    const std::vector<std::string> lines = CloseAndReadEvents();
    const platform::DateTime after = platform::SystemClock().Now();

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsVersionStamp(lines[0], before, after)) << lines[0];
    EXPECT_EQ(lines[0].substr(std::min<std::size_t>(21, lines[0].size())), longest);
    EXPECT_TRUE(IsVersionStamp(lines[1], before, after)) << lines[1];
    EXPECT_EQ(lines[1].size(), 21u) << lines[1];
    EXPECT_EQ(ReadFile(Report("ReportUdal")).find(std::string(128, 'x')), std::string::npos);
}

// ---- the memo --------------------------------------------------------------------

// The memo cannot be seen from outside the program, so this one runs the
// console's window in this process against the same fake panel, with a
// poll interval of 100 ms.
TEST_F(Download, MemoShowsTheLinesOfTheReportInTheSameOrder)
{
    PanelModel model;
    model.ringCapacity = 64;
    FakePanel panel(platform::SystemClock(), model);
    for (int i = 0; i < 3; ++i)
        panel.AddEvent(Numbered(i));
    // Record 1 is answered once for index 7 first: logged in both places.
    bool strayDone = false;
    panel.SetReplyHook([&](const ReceivedCommand& cmd, Reply& reply) {
        if (cmd.letter == 'G' && IndexOf(cmd) == 1 && !strayDone) {
            strayDone = true;
            reply.body = testsupport::EventBody(panel.Model(), 7, Numbered(3));
        }
    });
    UsePanel(panel);

    platform::Application app;
    app.SetTitle("Tarnex2");
    app.SetExeDir(dir);
    std::vector<std::string> boxes;
    app.SetErrorBox([&](const std::string&, const std::string& text) { boxes.push_back(text); });
    kelvora::Program program(platform::SystemClock(), dir);
    {
        kelvora::TForm1 form(app, program);
        form.show();
        form.SpinEditRefresh->SetValue(100);
        ASSERT_TRUE(WaitForDownload(panel, 4)) << e2e::CommandLetters(panel);
        PanelModel m = model;
        m.version = "Panel <b>2.7</b> &amp;";
        panel.SendRaw(testsupport::FrameReply(testsupport::VersionBody(m)));
        const auto lastLine = [&] { return form.Memo1->Line(form.Memo1->LineCount() - 1); };
        ASSERT_TRUE(e2e::WaitFor([&] { return lastLine().rfind("Verse=", 0) == 0; }, 5000));
        EXPECT_EQ(lastLine(), "Verse=Panel <b>2.7</b> &amp;");  // plain text, no markup
        form.close();

        std::vector<std::string> memo;
        for (int i = 0; i < form.Memo1->LineCount(); ++i)
            if (form.Memo1->Line(i).rfind("ind=", 0) == 0)
                memo.push_back(form.Memo1->Line(i));
        program.Finalize();
        // The same lines, PC time included, in the same order.
        std::vector<std::string> report;
        for (const std::string& l : ReportLines("ReportUdal"))
            if (l.rfind("ind=", 0) == 0)
                report.push_back(l);
        EXPECT_EQ(memo, report);
        std::vector<std::string> masked;
        for (const std::string& l : memo)
            masked.push_back(e2e::MaskPcTime(l));
        std::string stray = NumberedLine(3);
        stray.replace(0, 7, "ind=  7");
        EXPECT_EQ(masked, (std::vector<std::string>{NumberedLine(0), stray, NumberedLine(1), NumberedLine(2)}));
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// ---- the close's one-second wait ------------------------------------------------

TEST_F(Download, ReplyInsideTheCloseWaitIsHandledOneAfterItIsNot)
{
    PanelModel model;  // ring end 0: the polls ask for nothing
    FakePanel panel(platform::SystemClock(), model);
    UsePanel(panel);
    Start();
    ASSERT_TRUE(e2e::WaitFor([&] { return Stored("Zar0") == "0"; }));

    // From the close request on, the record the console awaits every 100 ms
    // for two seconds: 0, 1, 2, ...
    Terminate();
    const uint32_t closeAsked = Tick();
    std::vector<uint32_t> sentAfter;  // ms after the close request
    for (uint32_t k = 0; k <= 20; ++k) {
        ASSERT_TRUE(e2e::WaitFor([&] { return Tick() - closeAsked >= 100 * k; }, 5000));
        sentAfter.push_back(Tick() - closeAsked);
        panel.SendRaw(testsupport::FrameReply(
            testsupport::EventBody(model, static_cast<uint16_t>(k), Numbered(static_cast<int>(k % 5)))));
    }
    WaitExit();
    const uint32_t exitedAfter = Tick() - closeAsked;
    EXPECT_GE(exitedAfter, 1000u);

    const auto sentBefore = [&](uint32_t ms) {
        return static_cast<std::size_t>(
            std::count_if(sentAfter.begin(), sentAfter.end(), [&](uint32_t t) { return t < ms; }));
    };
    const std::string stored = Stored("Zar0");
    ASSERT_FALSE(stored.empty());
    const std::size_t handled = std::stoul(stored);
    // Records sent well inside the second are handled and stored; none sent
    // well after it is (the margins cover the signal's way to the close).
    EXPECT_GE(handled, sentBefore(950));
    EXPECT_LE(handled, sentBefore(1250));
    EXPECT_LT(handled, sentAfter.size());

    std::vector<std::string> expected;
    for (std::size_t k = 0; k < handled; ++k) {
        std::string line = NumberedLine(static_cast<int>(k % 5));
        char ind[32];
        std::snprintf(ind, sizeof ind, "ind=%3zu", k);
        expected.push_back(ind + line.substr(7));
    }
    EXPECT_EQ(e2e::EventLinesOf(ReportLines("ReportUdal")), expected);
}

} // namespace
