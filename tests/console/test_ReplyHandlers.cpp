// The reply handlers behind the link: the status reply's steps, the event
// download and the version reply.
#include "console/ReplyHandlers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "console/DataLine.h"
#include "console/EventLine.h"
#include "tests/console/link_fakes.h"
#include "tests/console/reply_fakes.h"
#include "tests/support/FakeClock.h"

namespace fs = std::filesystem;
using namespace kelvora;
using linkfakes::Bytes;
using replyfakes::RxWriter;
namespace st = kelvora::status;

namespace {

constexpr int64_t kId = 0x0123456789AB;

struct Handlers : ::testing::Test {
    fs::path folder;
    std::string iniPath;
    std::unique_ptr<platform::IniFile> ini;
    linkfakes::FakeHost host;
    CommandLink link{host};
    replyfakes::RecordingView view;
    Registry registry{link};
    replyfakes::RecordingReports reports;
    testsupport::FakeClock clock{platform::DateTime{2026, 12, 14, 9, 5, 3, 0}};
    PanelReplyHandlers handlers{link, host, view, registry, reports, clock, ':'};

    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "replies-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        folder = t;
        iniPath = (folder / "VZ2.ini").string();
        ini = std::make_unique<platform::IniFile>(iniPath);
        registry.SetIniFile(ini.get());
        link.SetReplyHandlers(&handlers);
        link.CommandUnitInitialization();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Settings writes are refused from now on (true) or work again (false):
    // the file is made read-only or writable, made first when missing.
    void ProtectSettings(bool readOnly)
    {
        if (!fs::exists(iniPath))
            platform::IniFile(iniPath).WriteBool("General", "UDP", false);
        fs::permissions(iniPath, readOnly ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
    }

    // A status record body (address .. last slave byte), no sum.
    Bytes Status(uint16_t ringEnd, uint16_t capacity, int64_t id = kId)
    {
        RxBuffer rx{};
        RxWriter w{rx};
        w.U8(0, 0x30).U8(1, 'A').Id(st::MasterId, static_cast<uint64_t>(id)).U16(st::RingStart, 1);
        w.U16(st::RingEnd, ringEnd).U16(st::RingCapacity, capacity);
        w.U32(st::MasterLed0, 0x11111111).U32(st::MasterLed1, 0x22222222);
        for (int k = 1; k <= 4; ++k)
            w.U32(st::SlaveBase(k) + st::SlaveLed0, 0x1000u * k).U32(st::SlaveBase(k) + st::SlaveLed1, 0x2000u * k);
        return Bytes(rx.begin(), rx.begin() + st::kLength);
    }
    Bytes Event(uint16_t index, uint32_t time = 0)
    {
        RxBuffer rx{};
        RxWriter{rx}.U8(0, 0x30).U8(1, 'G').U16(2, index).Id(4, kId).U8(10, 45).U8(11, 0x12).U32(12, time);
        return Bytes(rx.begin(), rx.begin() + 16);
    }
    void Receive(const Bytes& body) { linkfakes::Feed(link, linkfakes::ReplyFrame(body)); }
    // 'G' commands sent on the serial transport, as their index.
    std::vector<int> EventRequests() const
    {
        std::vector<int> out;
        for (const Bytes& f : host.serialWrites)
            if (f.size() >= 9 && f[3] == 'G')
                out.push_back(f[4] | (f[5] << 8));  // no AA in these indexes
        return out;
    }
};

const std::vector<std::string> kSteps = {"ShowIdTexts",    "ShowNumbers",     "AddChartPoints",
                                         "ShowRadioGroups", "ShowExtinguishingTime", "ShowRelays",
                                         "ShowSlavePages", "ShowRingEdits"};

TEST_F(Handlers, StatusStepsRunInOrder)
{
    struct Seen {
        uint32_t led;
        uint16_t capacity;
        bool current;
        std::size_t sent, data;
    };
    std::map<std::string, Seen> seen;
    view.onStep = [&](const std::string& s) {
        seen[s] = {link.LedMaster0, link.EventCapacity, link.HasCurrentDevice, host.serialWrites.size(),
                   reports.data.size()};
    };
    Receive(Status(5, 500));
    EXPECT_EQ(view.steps, kSteps);
    EXPECT_EQ(seen["ShowExtinguishingTime"].led, 0u);       // lamp words after step 5
    EXPECT_EQ(seen["ShowRelays"].led, 0x11111111u);         // and before step 7
    EXPECT_EQ(seen["ShowSlavePages"].capacity, 0);          // capacity after step 8
    EXPECT_FALSE(seen["ShowSlavePages"].current);           // registry after it
    EXPECT_TRUE(seen["ShowRingEdits"].current);             // and before step 11
    EXPECT_EQ(seen["ShowRingEdits"].sent, 0u);              // the request after step 11
    EXPECT_EQ(EventRequests(), (std::vector<int>{0}));
    ASSERT_EQ(reports.data.size(), 1u);                     // the data line last
    EXPECT_EQ(view.chartTime, clock.Now());

    EXPECT_EQ(link.LedMaster1, 0x22222222u);
    for (std::size_t k = 1; k <= 4; ++k) {
        EXPECT_EQ(link.LedSlave0.at(k), 0x1000u * k);
        EXPECT_EQ(link.LedSlave1.at(k), 0x2000u * k);
    }
    EXPECT_EQ(link.EventCapacity, 500);
    EXPECT_EQ(link.CurrentDeviceId, kId);
    EXPECT_EQ(reports.data[0], DataLine(StatusReply(link.RxBuf)));
}

// A step that fails ends the reply there: a display, the 'G' send, the data
// report.  The registry's write is the exception: a panel that cannot be
// registered yet holds back its event request and nothing else, so a
// settings file that stays unwritable costs no measurement.  Each case
// meets a new panel, made to fail and then to work again.
TEST_F(Handlers, AFailingStepEndsTheReplyButARegistrationOnlyHoldsBackTheRequest)
{
    struct Case {
        std::string name;
        std::function<void(bool)> fail;  // the step fails from now on (true) or works again
        std::size_t stepsRun;            // of kSteps
        bool sent, dataLine;
    };
    std::vector<Case> cases;
    for (std::size_t i = 0; i < kSteps.size(); ++i)
        cases.push_back({kSteps[i], [this, i](bool on) { view.failAt = on ? kSteps[i] : ""; }, i + 1, false, false});
    cases.push_back({"settings write", [this](bool on) { ProtectSettings(on); }, kSteps.size(), false, true});
    cases.push_back({"event request", [this](bool on) { host.failSerial = on; }, kSteps.size(), false, false});
    cases.push_back({"data report", [this](bool on) { reports.failData = on; }, kSteps.size(), true, false});

    int64_t id = kId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        view.steps.clear();
        host.serialWrites.clear();
        reports.data.clear();
        link.LedMaster0 = 0;
        c.fail(true);
        Receive(Status(5, 500, id));
        EXPECT_EQ(view.steps, std::vector<std::string>(kSteps.begin(), kSteps.begin() + static_cast<long>(c.stepsRun)));
        EXPECT_EQ(link.LedMaster0 != 0, c.stepsRun > 5);
        EXPECT_EQ(EventRequests().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(reports.data.size(), c.dataLine ? 1u : 0u);
        EXPECT_EQ(link.RxState, TRxState::rsIdle);

        // Reception goes on, the panel current from here.
        c.fail(false);
        view.steps.clear();
        Receive(Status(5, 500, id));
        EXPECT_EQ(view.steps, kSteps);
        EXPECT_EQ(reports.data.size(), c.dataLine ? 2u : 1u);
        EXPECT_EQ(link.CurrentDeviceId, id);
        EXPECT_EQ(EventRequests(), std::vector<int>(c.sent ? 2 : 1, 0));
    }
}

// A status reply whose new panel cannot be registered goes on to its data
// line, but asks for no record, and the next reply tries the registration
// again.  The failure is told once, until a settings write works again.
TEST_F(Handlers, FailedRegistrationAsksForNoRecordAndIsTriedAgain)
{
    const std::string refused = "Unable to write to " + iniPath + ": Permission denied";
    ProtectSettings(true);
    for (int i = 0; i < 20; ++i)
        Receive(Status(5, 500));
    EXPECT_EQ(view.steps.size(), 20 * kSteps.size());
    EXPECT_EQ(reports.data.size(), 20u);
    Receive({0x30, 'U', 0, 0, 5, 0});  // nor outside the poll
    EXPECT_TRUE(host.serialWrites.empty());
    EXPECT_EQ(host.memo, (std::vector<std::string>{refused}));
    EXPECT_FALSE(link.HasCurrentDevice);

    ProtectSettings(false);
    Receive(Status(5, 500));
    EXPECT_EQ(reports.data.size(), 21u);
    EXPECT_EQ(EventRequests(), (std::vector<int>{0}));
    EXPECT_EQ(platform::IniFile(iniPath).ReadString("Zar0", "id", ""), "0123456789AB");

    // Working again, a new failure is told again.
    ProtectSettings(true);
    Receive(Status(5, 500, 0xA1B2C3D4E5F6));
    EXPECT_EQ(host.memo, (std::vector<std::string>{refused, refused}));
}

// A known panel stays current while another's registration fails: its
// stored position is untouched, and neither panel is asked for a record
// until the new one is registered.
TEST_F(Handlers, FailedRegistrationOfASecondPanelLeavesTheFirstAsItWas)
{
    Receive(Status(9, 500));
    Receive(Event(0));
    ProtectSettings(true);
    Receive(Status(9, 500, 0xA1B2C3D4E5F6));
    Receive({0x30, 'U', 0, 0, 9, 0});
    EXPECT_EQ(EventRequests(), (std::vector<int>{0}));
    EXPECT_EQ(link.CurrentDeviceId, kId);
    EXPECT_EQ(link.EventIndex, 1);
    ProtectSettings(false);
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 1);
    EXPECT_FALSE(platform::IniFile(iniPath).SectionExists("Zar1"));
    Receive(Status(9, 500, 0xA1B2C3D4E5F6));
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0}));
    EXPECT_EQ(link.CurrentDeviceNo, 1);
}

TEST_F(Handlers, FailedEventRequestLeavesNoDataLine)
{
    host.failSerial = true;
    Receive(Status(5, 500));
    EXPECT_EQ(view.steps.back(), "ShowRingEdits");
    EXPECT_TRUE(reports.data.empty());
}

TEST_F(Handlers, OneRequestPerStatusReplyUntilTheRingEndIsReached)
{
    Receive(Status(0, 500));
    EXPECT_TRUE(EventRequests().empty());  // ring end 0 = the new panel's position
    Receive(Status(2, 500));
    Receive(Status(2, 500));
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0}));
    Receive(Event(0));
    Receive(Status(2, 500));
    Receive(Event(1));
    Receive(Status(2, 500));
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(link.EventIndex, 2);
    EXPECT_EQ(host.serialWrites.front(), (Bytes{0xAA, 0x01, 0x30, 0x47, 0x00, 0x00, 0x77, 0xAA, 0x02}));
}

TEST_F(Handlers, ANewPanelAsksFromPositionZero)
{
    Receive(Status(40, 500));
    Receive(Event(0));
    EXPECT_EQ(link.EventIndex, 1);
    Receive(Status(40, 500, 0xA1B2C3D4E5F6));
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0}));
    Receive(Status(40, 500));
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0, 1}));
}

TEST_F(Handlers, AwaitedEventIsLoggedAdvancedAndStored)
{
    Receive(Status(9, 500));
    link.EventIndex = 7;
    Receive(Event(7, 32140800));
    const std::string line =
        "ind=  7;tPC=09:05:03 14.12.2026;t=00:00:00 01.01.2001;ID=0123456789AB;Zar=1;Sm=2;Ud=2D;Tlak OK";
    EXPECT_EQ(reports.udal, (std::vector<std::string>{line}));
    EXPECT_EQ(reports.durable, reports.udal);  // kept before its position is stored
    EXPECT_EQ(host.memo, (std::vector<std::string>{line}));
    EXPECT_EQ(link.EventIndex, 8);
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 8);
}

// A full disk under the event report: the record whose line was not kept is
// not accepted and comes again; the failure is told once, before the line
// that brought it up.
TEST_F(Handlers, AwaitedEventWhoseLineIsNotKeptIsAskedForAgain)
{
    const std::string full = "Unable to write to /p/ReportUdal/VZ2_Udal_20261214.txt: No space left on device";
    Receive(Status(9, 500));
    reports.unkept = true;
    reports.untold = {full};
    Receive(Event(0));
    Receive(Status(9, 500));
    Receive(Event(0));  // the same trouble: nothing more to tell
    EXPECT_EQ(host.memo, (std::vector<std::string>{full}));
    EXPECT_EQ(link.EventIndex, 0);
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 0);
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0}));

    reports.unkept = false;
    Receive(Event(0));
    ASSERT_EQ(reports.durable.size(), 1u);
    EXPECT_EQ(host.memo, (std::vector<std::string>{full, reports.durable[0]}));
    EXPECT_EQ(link.EventIndex, 1);
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 1);
}

// The plain lines' failures are told too, before the line in the memo.
TEST_F(Handlers, FailureOfAPlainLineIsToldOnce)
{
    const std::string failed = "Unable to write to /p/ReportUdal/VZ2_Udal_20261214.txt: Input/output error";
    Receive(Status(9, 500));
    link.EventIndex = 7;
    reports.untold = {failed};
    Receive(Event(150));
    Receive(Event(151));
    ASSERT_EQ(host.memo.size(), 3u);
    EXPECT_EQ(host.memo[0], failed);
    EXPECT_EQ(host.memo[1].rfind("ind=150", 0), 0u);
    EXPECT_EQ(host.memo[2].rfind("ind=151", 0), 0u);

    RxBuffer rx{};
    RxWriter{rx}.U8(0, 0x30).U8(1, 'V').U8(2, 'v').U8(3, 0);
    reports.untold = {failed};
    Receive(Bytes(rx.begin(), rx.begin() + 130));
    EXPECT_EQ(std::vector<std::string>(host.memo.begin() + 3, host.memo.end()),
              (std::vector<std::string>{"Verse=v", failed}));
}

// What the data report has to tell (its line is written by every status
// reply) reaches the memo after that reply, each notice once.
TEST_F(Handlers, DataReportNoticesAreToldAfterTheStatusReply)
{
    const std::string failed = "Unable to write to /p/ReportData/VZ2_Data_20261214.txt: No space left on device";
    const std::string reopened = "Report /p/ReportData/VZ2_Data_20261214.txt was removed or moved while in use: opened again";
    reports.untoldData = {reopened, failed};
    Receive(Status(9, 500));
    Receive(Status(9, 500));
    EXPECT_EQ(reports.data.size(), 2u);
    EXPECT_EQ(host.memo, (std::vector<std::string>{reopened, failed}));
}

TEST_F(Handlers, EventIndexWrapsAtTheCapacity)
{
    struct Case {
        uint16_t index, capacity, next;
    };
    const Case cases[] = {{499, 500, 0}, {498, 500, 499}, {3, 0, 0}, {65535, 65535, 0}, {65535, 0, 0}, {65534, 65535, 0},
                          {600, 500, 0}};
    Receive(Status(0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        link.EventIndex = c.index;
        link.EventCapacity = c.capacity;
        Receive(Event(c.index));
        EXPECT_EQ(link.EventIndex, c.next);
        EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), c.next);
    }
}

TEST_F(Handlers, OtherEventIsLoggedOnly)
{
    Receive(Status(9, 500));
    link.EventIndex = 7;
    Receive(Event(150));
    EXPECT_EQ(reports.udal.size(), 1u);
    EXPECT_TRUE(reports.durable.empty());  // buffered as every other line
    EXPECT_EQ(host.memo.size(), 1u);
    EXPECT_EQ(link.EventIndex, 7);
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 0);
}

TEST_F(Handlers, EventOnAnImpossibleDayIsDiscarded)
{
    Receive(Status(9, 500));
    Receive(Event(0, 32140800 + 2678400 + 28 * 86400));  // 29 February 2001
    EXPECT_TRUE(reports.udal.empty());
    EXPECT_TRUE(host.memo.empty());
    EXPECT_EQ(link.EventIndex, 0);
    Receive(Status(9, 500));
    EXPECT_EQ(EventRequests(), (std::vector<int>{0, 0}));  // asked again
}

TEST_F(Handlers, FailedIndexWriteKeepsTheLineAndTheAdvanceAndIsToldOnce)
{
    const std::string refused = "Unable to write to " + iniPath + ": Permission denied";
    Receive(Status(9, 500));
    ProtectSettings(true);
    Receive(Event(0));
    EXPECT_EQ(reports.udal.size(), 1u);
    EXPECT_EQ(link.EventIndex, 1);
    Receive(Event(1));  // reception goes on
    EXPECT_EQ(link.EventIndex, 2);
    ASSERT_EQ(host.memo.size(), 3u);
    EXPECT_EQ(host.memo[0], reports.udal[0]);
    EXPECT_EQ(host.memo[1], refused);  // after the line that brought it up
    EXPECT_EQ(host.memo[2], reports.udal[1]);

    ProtectSettings(false);
    Receive(Event(2));
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 3);
    ProtectSettings(true);
    Receive(Event(3));
    EXPECT_EQ(host.memo.size(), 6u);
    EXPECT_EQ(host.memo.back(), refused);
}

TEST_F(Handlers, EventBeforeAnyPanelWritesNoSection)
{
    // Zar0 belongs to a panel met in an earlier run; no status reply yet.
    {
        platform::IniFile(iniPath).WriteInteger("Zar0", "index", 33);
    }
    link.EventCapacity = 500;
    Receive(Event(0));
    EXPECT_EQ(link.EventIndex, 1);
    EXPECT_EQ(platform::IniFile(iniPath).ReadInteger("Zar0", "index", -1), 33);
}

TEST_F(Handlers, RingPositionReply)
{
    link.EventIndex = 12;
    Receive({0x30, 'U', 0, 0, 12, 0});
    EXPECT_TRUE(host.serialWrites.empty());
    Receive({0x30, 'U', 0xFF, 0xFF, 13, 0});
    Receive({0x30, 'U', 0, 0, 13, 0});
    EXPECT_EQ(EventRequests(), (std::vector<int>{12, 12}));
    EXPECT_TRUE(host.memo.empty());
    EXPECT_TRUE(reports.udal.empty());
}

Bytes Version(const std::string& text, std::size_t field = 128)
{
    Bytes b(2 + field, 0);
    b[0] = 0x30;
    b[1] = 'V';
    for (std::size_t i = 0; i < text.size(); ++i)
        b[2 + i] = static_cast<uint8_t>(text[i]);
    return b;
}

TEST_F(Handlers, VersionReply)
{
    const std::string longest(127, 'v');
    Receive(Version("KV2 2.1"));
    Receive(Version(longest));
    Receive(Version(""));
    EXPECT_EQ(host.memo, (std::vector<std::string>{"Verse=KV2 2.1", "Verse=" + longest, "Verse="}));
    EXPECT_EQ(reports.udal, (std::vector<std::string>{"09.05.03 14.12.2026 ;KV2 2.1",
                                                      "09.05.03 14.12.2026 ;" + longest, "09.05.03 14.12.2026 ;"}));
}

TEST_F(Handlers, VersionTextCannotForgeALine)
{
    // Each control character becomes one '?'; 8-bit letters, DEL and
    // markup pass as they are.
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"2.1\r\nind=999;Ud=18;Poplach", "2.1??ind=999;Ud=18;Poplach"},
        {"\x01\x09\x0b\x1f end", "???? end"},
        {"\xE8\x7F<b>\x20", "\xE8\x7F<b> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        host.memo.clear();
        reports.udal.clear();
        Receive(Version(c.text));
        EXPECT_EQ(host.memo, (std::vector<std::string>{"Verse=" + c.shown}));
        EXPECT_EQ(reports.udal, (std::vector<std::string>{"09.05.03 14.12.2026 ;" + c.shown}));
    }
}

TEST_F(Handlers, VersionFieldWithoutEndIsDiscarded)
{
    Receive(Version(std::string(128, 'v')));  // the sum lies beyond the field
    EXPECT_TRUE(host.memo.empty());
    EXPECT_TRUE(reports.udal.empty());
    // Also when the reply is short and the buffer behind it holds no 0.
    Receive(Bytes(200, 'v'));
    link.RxBuf[1] = 'V';
    link.DispatchReply(200);
    EXPECT_TRUE(host.memo.empty());
}

} // namespace
