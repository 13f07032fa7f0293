// Nothing lost when the console dies: the built console downloads events from
// the fake panel over a pseudo-terminal and is killed with SIGKILL at random
// moments, again and again in the same folder.  After every kill the settings
// file reads whole (through the console's INI store and through an
// independent reader), every panel that was registered is still there under
// its number, the stored read position never runs ahead of the records the
// console accepted, every record behind the stored position has its whole
// line in the event report, the data report lost at most its unwritten
// buffer, and a line a kill cut off is ended before the next run writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "tests/e2e/ConsoleProcess.h"
#include "tests/support/FakePanel.h"

namespace {

using testsupport::Bytes;
using testsupport::FakePanel;
using testsupport::PanelEvent;
using testsupport::PanelModel;
using testsupport::ReceivedCommand;
using testsupport::Reply;

constexpr int kRuns = 12;
constexpr uint64_t kIds[] = {0x0123456789ABull, 0xFEDCBA987654ull, 0x00000000BEEFull};
constexpr int kPanels = 3;
constexpr uint16_t kRingEnd = 60000;  // more than any run can read
constexpr std::size_t kLostAtMost = 128;  // the data report's unwritten buffer

uint32_t Tick() { return platform::SystemClock().TickCount(); }

std::string IdText(uint64_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(id));
    return text;
}

// ---- the records and the lines they must give ---------------------------------

struct Code {
    uint8_t code;
    const char* name;
};
constexpr Code kCodes[] = {{3, "Klic On"}, {27, "Bat OK"}, {44, "Tlak por."}, {99, "????"}};

PanelEvent RecordOf(int panel, unsigned i)
{
    PanelEvent e;
    e.panelId = kIds[panel];
    e.code = kCodes[i % 4].code;
    e.device = static_cast<uint8_t>(i % 16);
    e.loop = static_cast<uint8_t>((i / 16) % 16);
    e.time = testsupport::PanelTimeOf(2026, 1 + int(i % 12), 1 + int(i % 28), int(i % 24), int(i % 60),
                                      int((i / 60) % 60));
    return e;
}

constexpr char kAny = '\x01';  // one character of a field the test cannot know

// The event line of RecordOf(panel, i), its PC time as kAny.
std::string EventPattern(int panel, unsigned i)
{
    const char sep = e2e::TimeSep();
    const PanelEvent e = RecordOf(panel, i);
    const std::string pcTime(19, kAny);
    char text[256];
    std::snprintf(text, sizeof text, "ind=%3u;tPC=%s;t=%02u%c%02u%c%02u %02u.%02u.%04u;ID=%s;Zar=%X;Sm=%X;Ud=%02X;%s", i,
                  pcTime.c_str(), i % 24, sep, i % 60, sep, (i / 60) % 60, 1 + i % 28, 1 + i % 12, 2026u,
                  IdText(kIds[panel]).c_str(), unsigned(e.device), unsigned(e.loop),
                  unsigned(e.code <= 45 ? e.code : 0), kCodes[i % 4].name);
    return text;
}

// A stamped report line: "dd.mm.yy hh:mm:ss  " and the text.
std::string StampedPattern(const std::string& text) { return std::string(e2e::kReportStampSize, kAny) + text; }

// The data line of a status record whose measurements and states are all 0.
std::string DataPattern(int panel)
{
    return StampedPattern(";ID=" + IdText(kIds[panel]) +
                          ";VA= 0000;IA=00000;VB=00000;IB=00000;VC=00000;IC=00000;VNet=00000;VDet=00000;"
                          "VBat=00000;VHas1=00000;VSir=00000;TE=000;TI=000;TB=000;P=00000;Sm=000;Led0=00000000;"
                          "Led1=00000000;Out=0000;stHas=0;stBat=0;stV1=0;stSir=0;stPro=0;Tim=0000;");
}

const std::string kStartBanner = "******* Rep Start *******";
const std::string kEndBanner = "******* Rep End *******";

// The text matches the pattern, or its beginning when prefix is set.
bool Matches(const std::string& text, const std::string& pattern, bool prefix = false)
{
    if (prefix ? text.size() > pattern.size() : text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == kAny ? !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                   text[i] == ' ' || text[i] == e2e::TimeSep())
                               : text[i] != pattern[i])
            return false;
    }
    return true;
}

// What one run appended to a report: complete lines and a cut last one.
struct Appended {
    std::vector<std::string> lines;
    std::string cut;
    std::size_t size = 0;
};

Appended Split(const std::string& text)
{
    Appended a;
    a.size = text.size();
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        a.lines.push_back(text.substr(from, at - from));
    a.cut = text.substr(from);
    return a;
}

// What a run appended to a report, behind the line end that completes a
// line the previous run's kill cut off.
std::string AfterCutLineEnded(const std::string& text, const std::string& before, const char* what)
{
    std::string appended = text.substr(before.size());
    if (before.empty() || before.back() == '\n' || appended.empty())
        return appended;
    // A line cut off just after its CR gets only the LF.
    const std::string end = before.back() == '\r' ? "\n" : "\r\n";
    EXPECT_EQ(appended.compare(0, end.size(), end), 0) << what << ": the cut line is not ended by one CR LF";
    return appended.substr(std::min(end.size(), appended.size()));
}

// Checks that the appended text is the beginning of the stream of patterns
// piece(0), piece(1), ... and gives the number of complete pieces.
template <class Piece>
std::size_t ExpectStreamPrefix(const Appended& a, Piece piece, const char* what)
{
    for (std::size_t i = 0; i < a.lines.size(); ++i)
        EXPECT_TRUE(Matches(a.lines[i], piece(i))) << what << " line " << i << ": " << a.lines[i];
    EXPECT_TRUE(Matches(a.cut, piece(a.lines.size()) + "\r", true)) << what << " cut line: " << a.cut;
    return a.lines.size();
}

// ---- reading the settings file three ways -----------------------------------------

using IniDump = std::vector<std::string>;  // "section\tkey\tvalue", file order

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

IniDump ByIniFile(const std::string& path)
{
    IniDump out;
    platform::IniFile ini(path);
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section))
            out.push_back(section + "\t" + key + "\t" + ini.ReadString(section, key, ""));
    return out;
}

// A reader of its own: every line must be blank, a comment, a section or a
// key=value pair, and no section or key may appear twice: a torn or mixed
// file fails here.
IniDump ByOwnReader(const std::string& text, std::string& fault)
{
    IniDump out;
    std::map<std::string, std::map<std::string, bool>> seen;
    std::string section;
    bool inSection = false;
    std::size_t from = 0;
    for (int n = 1; from < text.size(); ++n) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            fault = "line " + std::to_string(n) + " has no line end";
            end = text.size();
        }
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else if (end < text.size())
            fault = "line " + std::to_string(n) + " does not end in CR LF";
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            section = Trim(t.substr(1, t.size() - 2));
            if (seen.count(Lower(section)))
                fault = "section " + section + " twice";
            seen[Lower(section)];
            inSection = true;
            continue;
        }
        const std::size_t eq = t.find('=');
        if (eq == std::string::npos || !inSection) {
            fault = "line " + std::to_string(n) + " is no key: " + line;
            continue;
        }
        const std::string key = Trim(t.substr(0, eq));
        if (seen[Lower(section)][Lower(key)])
            fault = "key " + section + "/" + key + " twice";
        seen[Lower(section)][Lower(key)] = true;
        out.push_back(section + "\t" + key + "\t" + Trim(t.substr(eq + 1)));
    }
    return out;
}

// Python's configparser, strict (a repeated section or key is an error).
std::optional<IniDump> ByConfigParser(const QString& python, const std::string& path, std::string& fault)
{
    static const char* const script =
        "import configparser, sys\n"
        "c = configparser.RawConfigParser(strict=True, interpolation=None)\n"
        "c.optionxform = str\n"
        "with open(sys.argv[1], encoding='latin-1') as f:\n"
        "    c.read_file(f)\n"
        "for s in c.sections():\n"
        "    for k, v in c.items(s):\n"
        "        sys.stdout.write(s + '\\t' + k + '\\t' + v + '\\n')\n";
    QProcess p;
    p.start(python, {"-c", script, QString::fromStdString(path)});
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fault = "configparser: " + p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    IniDump out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out.push_back(line.toStdString());
    return out;
}

// ---- the fixture ------------------------------------------------------------------

struct ConsoleKill : e2e::ConsoleTest {
    QString python = QStandardPaths::findExecutable("python3");
    std::map<int, int32_t> registered;  // panel -> its section number, once seen in the file
    int pocetZar = 0;

    // The section of the panel: the first of Zar0 .. Zar<PocetZar-1> with its ID.
    static std::optional<int32_t> SectionOf(platform::IniFile& ini, int panel)
    {
        const int count = ini.ReadInteger("General", "PocetZar", 0);
        for (int32_t n = 0; n < count; ++n) {
            const std::string id = ini.ReadString("Zar" + std::to_string(n), "id", "");
            if (!id.empty() && std::strtoull(id.c_str(), nullptr, 16) == kIds[panel])
                return n;
        }
        return std::nullopt;
    }
    unsigned StoredIndex(int panel)
    {
        platform::IniFile ini(Path("VZ2.ini"));
        const std::optional<int32_t> n = SectionOf(ini, panel);
        return n ? static_cast<unsigned>(ini.ReadInteger("Zar" + std::to_string(*n), "index", 0)) : 0;
    }

    // The settings file reads whole, the same way by all readers, and holds
    // every panel registered so far under its number.
    void ExpectSettingsWhole()
    {
        const std::string path = Path("VZ2.ini");
        const std::string text = ReadFile("VZ2.ini");
        ASSERT_FALSE(text.empty()) << "VZ2.ini is missing or empty";
        std::string fault;
        const IniDump own = ByOwnReader(text, fault);
        EXPECT_EQ(fault, "") << text;
        const IniDump store = ByIniFile(path);
        EXPECT_EQ(store, own) << text;
        if (!python.isEmpty()) {
            const std::optional<IniDump> py = ByConfigParser(python, path, fault);
            ASSERT_TRUE(py.has_value()) << fault << "\n" << text;
            EXPECT_EQ(*py, own) << text;
        }

        platform::IniFile ini(path);
        EXPECT_EQ(ini.ReadString("General", "UDP", ""), "0") << text;  // the lines around the registry stay
        const int count = ini.ReadInteger("General", "PocetZar", 0);
        EXPECT_GE(count, pocetZar) << "PocetZar went back\n" << text;
        pocetZar = std::max(pocetZar, count);
        for (int p = 0; p < kPanels; ++p) {
            const std::optional<int32_t> n = SectionOf(ini, p);
            if (registered.count(p)) {
                EXPECT_EQ(n.value_or(-1), registered[p]) << "panel " << p << " lost\n" << text;
            } else if (n) {
                registered[p] = *n;
            }
        }
    }
};

TEST_F(ConsoleKill, KilledAtRandomDuringADownloadLosesNothing)
{
    const char* seedText = std::getenv("KELVORA_KILL_SEED");
    const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                              : std::random_device{}();
    SCOPED_TRACE("KELVORA_KILL_SEED=" + std::to_string(seed));
    std::printf("seed %u; %s\n", seed, python.isEmpty() ? "no python3: own INI reader only" : "with configparser");
    std::mt19937 random(seed);
    WriteFile("VZ2.ini", "[General]\r\nUDP=0\r\n");

    const auto runPanel = [&](int run, int panel, bool kill) {
        SCOPED_TRACE("run " + std::to_string(run) + ", panel " + std::to_string(panel));
        const std::string udalBefore = ReportText("ReportUdal");
        const std::string dataBefore = ReportText("ReportData");
        const unsigned from = StoredIndex(panel);

        // The panel answers every record with its record and its ring end, so
        // the console asks for the next one at once and the download runs as
        // fast as the line and the settings file allow.  Its status records
        // name the ring end just behind the last record asked for, so a poll
        // never starts a second chain of requests.
        PanelModel model;
        model.masterId = kIds[panel];
        model.ringCapacity = 65535;
        model.ringEnd = kRingEnd;
        FakePanel fake(platform::SystemClock(), model);
        std::mutex mutex;
        std::optional<unsigned> lastAsked;
        fake.SetReplyHook([&](const ReceivedCommand& cmd, Reply& reply) {
            std::lock_guard lock(mutex);
            if (cmd.letter == 'A') {
                PanelModel m = model;
                if (lastAsked)
                    m.ringEnd = static_cast<uint16_t>(*lastAsked + 1);
                reply.body = testsupport::StatusBody(m);
            } else if (cmd.letter == 'G') {
                const uint16_t i = static_cast<uint16_t>(cmd.data[0] | (cmd.data[1] << 8));
                lastAsked = i;
                Bytes wire = testsupport::FrameReply(testsupport::EventBody(model, i, RecordOf(panel, i)));
                const Bytes end = testsupport::FrameReply(testsupport::RingEndBody(model));
                wire.insert(wire.end(), end.begin(), end.end());
                reply.wire = wire;
            }
        });
        UsePanel(fake);
        Start();
        ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::CommandsOf(fake, 'A').empty(); }, 10000));
        const uint32_t firstPoll = e2e::CommandsOf(fake, 'A').front().tick;
        uint32_t delay = 0;
        if (kill) {
            // Now and then right at the first status reply (registration, the
            // first record), otherwise anywhere in the next one and a half seconds.
            delay = run % 4 == 0 ? std::uniform_int_distribution<uint32_t>(0, 10)(random)
                                 : std::uniform_int_distribution<uint32_t>(0, 1500)(random);
            ASSERT_TRUE(e2e::WaitFor([&] { return Tick() - firstPoll >= delay; }, 5000));
            Kill();
        } else {
            ASSERT_TRUE(e2e::WaitFor([&] { return e2e::EventRequests(fake).size() >= 3; }, 10000));
            Terminate();
            WaitExit();
        }
        const std::vector<unsigned> asked = e2e::EventRequests(fake);
        const std::size_t polls = e2e::CommandsOf(fake, 'A').size();
        const unsigned to = StoredIndex(panel);
        std::printf("run %2d panel %d: %s after %4u ms, %3zu polls, %4zu records asked, index %u -> %u\n", run, panel,
                    kill ? "killed" : "closed", delay, polls, asked.size(), from, to);

        ExpectSettingsWhole();
        if (!asked.empty()) {
            EXPECT_TRUE(registered.count(panel)) << "asked for records but not registered";
        }

        // The records were asked for in order from the stored position on.
        for (std::size_t k = 0; k < asked.size(); ++k)
            ASSERT_EQ(asked[k], from + k) << "request " << k;
        // The stored position moved only forward, and never past a record the
        // panel was asked for.
        EXPECT_GE(to, from);
        EXPECT_LE(to, from + asked.size());

        // The event report: what this run appended is the beginning of its
        // start banner and the lines of the records from the stored position
        // on; all of them up to the new stored position are there but for at
        // most the buffer; at most one more (accepted, not yet stored).
        const std::string udal = ReportText("ReportUdal");
        ASSERT_EQ(udal.compare(0, udalBefore.size(), udalBefore), 0) << "the event report changed behind its end";
        const Appended events = Split(AfterCutLineEnded(udal, udalBefore, "event report"));
        const std::size_t stop = kill ? std::string::npos : 1 + (to - from);  // the end banner's place
        const std::size_t eventPieces = ExpectStreamPrefix(
            events,
            [&](std::size_t k) {
                if (k == 0)
                    return StampedPattern(kStartBanner);
                if (k == stop)
                    return StampedPattern(kEndBanner);
                return EventPattern(panel, from + static_cast<unsigned>(k - 1));
            },
            "event report");
        if (kill) {
            EXPECT_LE(eventPieces, 1 + (to - from) + 1) << "lines beyond the stored position";
            if (to != from) {
                EXPECT_GE(eventPieces, 1 + (to - from)) << "a record behind the stored position lost its line";
            }
        } else {
            EXPECT_EQ(eventPieces, 2 + (to - from)) << "a closed report lost lines";
            EXPECT_EQ(events.cut, "");
        }

        // The data report: a line per status reply; every poll but the last
        // was answered and handled before the next one went out.
        const std::string data = ReportText("ReportData");
        ASSERT_EQ(data.compare(0, dataBefore.size(), dataBefore), 0) << "the data report changed behind its end";
        const Appended lines = Split(AfterCutLineEnded(data, dataBefore, "data report"));
        const std::size_t dataPieces = ExpectStreamPrefix(
            lines,
            [&](std::size_t k) {
                return k == 0 ? StampedPattern(kStartBanner)
                              : !kill && k == lines.lines.size() - 1 ? StampedPattern(kEndBanner) : DataPattern(panel);
            },
            "data report");
        EXPECT_LE(dataPieces, 1 + polls + (kill ? 0 : 1));
        const std::size_t handled = e2e::kReportStampSize + kStartBanner.size() + 2 +
                                    (polls - 1) * (DataPattern(panel).size() + 2);
        EXPECT_LE(handled, lines.size + (kill ? kLostAtMost : 0)) << "more than the buffer lost";
    };

    for (int run = 0; run < kRuns; ++run) {
        runPanel(run, run % kPanels, true);
        if (HasFatalFailure())
            return;
    }
    // And the console still works on what the kills left: it takes the first
    // panel up where it stopped and closes in order.
    runPanel(kRuns, 0, false);
    EXPECT_EQ(registered.size(), static_cast<std::size_t>(kPanels));
    // The temporary files of the killed writers are gone.
    const QStringList left = QDir(tmp.path()).entryList({"VZ2.ini.~*"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
