// The serial component over a pseudo-terminal made by the test: open, close,
// one-call writes, the received-characters event, errors, hang-up, and the
// ComPort.ini section.
#include "platform/ComPort.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The far end of a serial line: the master side of a pseudo-terminal.
class Pty {
public:
    // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
    // grantpt and unlockpt must succeed before the slave path can be opened by the port.
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // The slave device is what the port under test opens; the test keeps the master as the far
        // end.
        slave_ = ::ptsname(master_);
    }
    ~Pty() { HangUp(); }
    const std::string& SlavePath() const { return slave_; }
    int Master() const { return master_; }
    // Closing the master is what the opened slave sees as a hang-up. Setting -1 makes a second
    // call, and the destructor after it, do nothing.
    void HangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the port has sent, once count bytes have come or the deadline passed.
    std::string Receive(std::size_t count, int deadlineMs = 2000) {
        // The deadline applies to each poll, not to the whole call, so bytes that keep trickling
        // in can stretch the wait past deadlineMs.
        std::string got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, deadlineMs) <= 0) break;
            char buf[256];
            // Reading no more than is still missing leaves later bytes in the pty for the next
            // Receive.
            ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
        }
        return got;
    }
    // Attributes are read through the master, which reports the line settings the port set on the
    // slave.
    termios Termios() const {
        termios t{};
        ::tcgetattr(master_, &t);
        return t;
    }

private:
    int master_ = -1;
    std::string slave_;
};

class ComPortTest : public ::testing::Test {
protected:
    // Only the port name changes, so every other field keeps its design value.
    void SetUp() override {
        ComSettings s = port.Settings();
        s.Port = pty.SlavePath();
        port.SetSettings(s);
    }
    Pty pty;
    TComPort port;
};

// Gives the message of a platform Exception, or a marker when f returns normally. Exceptions of
// other types pass through to the test.
std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

// COMn with n of 1 or more maps to /dev/ttyS(n-1), whatever the letter case. COM0, a bare COM and
// non-numeric suffixes only get /dev/ put in front, and paths starting with '/' stay as they are.
TEST(ComPortNames, PortNamesAndDevices) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM5", "/dev/ttyS4"},   {"com1", "/dev/ttyS0"},      {"COM12", "/dev/ttyS11"},
        {"COM0", "/dev/COM0"},    {"COMx", "/dev/COMx"},       {"COM", "/dev/COM"},
        {"ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/7", "/dev/pts/7"}, {"/tmp/link", "/tmp/link"},
    };
    for (auto [name, device] : cases) EXPECT_EQ(DevicePathOf(name), device) << name;
}

TEST(ComPortNames, DesignSettings) {
    TComPort port;
    const ComSettings& s = port.Settings();
    EXPECT_EQ(port.objectName(), "ComPort1");
    EXPECT_EQ(s.Port, "COM5");
    EXPECT_EQ(s.BitsPerSecond(), 115200);
    EXPECT_EQ(s.Data, DataBits::Eight);
    EXPECT_EQ(s.Parity, ParityBits::None);
    EXPECT_EQ(s.Stop, StopBits::One);
    EXPECT_EQ(s.Flow, FlowControl::None);
    EXPECT_FALSE(s.Dtr);
    EXPECT_FALSE(s.Rts);
    EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, OpenWriteCloseAndTheirRepeats) {
    port.Open();
    port.Open();  // open already: nothing happens
    ASSERT_TRUE(port.Connected());
    // The length is given explicitly, so the string holds exactly these 8 bytes.
    const std::string frame("\xAA\x01\x30\x53\x03\x86\xAA\x02", 8);
    EXPECT_EQ(port.Write(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(pty.Receive(frame.size()), frame);  // sent without running the event loop

    // The line is raw: no byte is translated or swallowed.
    std::string all;
    // All 256 byte values, including the control characters that a terminal in cooked mode would
    // act on.
    for (int b = 0; b < 256; ++b) all += char(b);
    port.Write(all.data(), all.size());
    EXPECT_EQ(pty.Receive(all.size()), all);

    port.Close();
    port.Close();  // closed already: nothing happens
    EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, OpenAppliesTheSettings) {
    ComSettings s = port.Settings();
    s.Baud = BaudRate::Baud9600;
    s.Stop = StopBits::Two;
    port.SetSettings(s);
    port.Open();
    termios t = pty.Termios();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_iflag & IXON);

    // Confirmed settings apply to the open port at once.
    s.Baud = BaudRate::Baud57600;
    s.Stop = StopBits::One;
    s.Flow = FlowControl::Software;
    port.SetSettings(s);
    ASSERT_TRUE(port.Connected());
    t = pty.Termios();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_iflag & IXON);

    // A pseudo-terminal is always 8 bits without parity: a setting the
    // device refuses raises and leaves the port closed.
    s.Data = DataBits::Seven;
    // rfind at position 0 is a prefix test; the text after the colon comes from the system and
    // varies.
    const std::string text = ErrorText([&] { port.SetSettings(s); });
    EXPECT_EQ(text.rfind("Unable to set the data bits of com port " + pty.SlavePath() + ": ", 0), 0u) << text;
    EXPECT_FALSE(port.Connected());
}

// Changing Port on an open port closes the old device and opens the new one. If the new open
// fails, the port stays closed but keeps the new name.
TEST_F(ComPortTest, ANewPortNameOnAnOpenPortOpensTheNewPort) {
    port.Open();
    Pty other;
    ComSettings s = port.Settings();
    s.Port = other.SlavePath();
    port.SetSettings(s);
    ASSERT_TRUE(port.Connected());
    port.Write("x", 1);
    EXPECT_EQ(other.Receive(1), "x");

    s.Port = "/dev/no-such-port";
    EXPECT_THROW(port.SetSettings(s), Exception);
    EXPECT_FALSE(port.Connected());  // stays closed after a failed change
    EXPECT_EQ(port.Settings().Port, "/dev/no-such-port");
}

TEST_F(ComPortTest, ReceivedCharactersEventOnTheGuiThread) {
    port.Open();
    std::vector<int> counts;
    std::string fed;
    // The handler receives the number of bytes waiting and reads at most 3 of them.
    port.OnRxChar = [&](int count) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        counts.push_back(count);
        char buf[3];
        // Read fewer than announced: the rest stays for the next read.
        std::size_t n = port.Read(buf, std::min<std::size_t>(sizeof buf, std::size_t(count)));
        fed.append(buf, n);
    };
    pty.Send("\xAA\x01\x41\x02\x03");
    ASSERT_TRUE(qttest::RunUntil([&] { return !counts.empty(); }));
    // All 5 bytes arrive in one event here, so 3 are read in the handler and InputCount then
    // reports 5 - 3 = 2.
    EXPECT_EQ(counts.front(), 5);
    EXPECT_EQ(fed, "\xAA\x01\x41");
    EXPECT_EQ(port.InputCount(), 2);
    char rest[10];
    EXPECT_EQ(port.Read(rest, sizeof rest), 2u);
    EXPECT_EQ(std::string(rest, 2), "\x02\x03");
    // With nothing waiting, Read returns 0 and does not throw.
    EXPECT_EQ(port.Read(rest, sizeof rest), 0u);
}

TEST_F(ComPortTest, ErrorsCarryReadableTexts) {
    // Read and Write on a port that is not open raise, and the message names the device.
    EXPECT_EQ(ErrorText([&] { port.Write("A", 1); }),
              "Unable to write to com port " + pty.SlavePath() + ": the port is not open");
    char b;
    EXPECT_EQ(ErrorText([&] { port.Read(&b, 1); }),
              "Unable to read from com port " + pty.SlavePath() + ": the port is not open");

    TComPort missing;
    ComSettings s = missing.Settings();
    s.Port = "COM99";
    missing.SetSettings(s);
    const std::string text = ErrorText([&] { missing.Open(); });
    // The message shows both the name and its device path; the system error after it is checked
    // only as a prefix.
    EXPECT_EQ(text.rfind("Unable to open com port COM99 (/dev/ttyS98): ", 0), 0u) << text;
    EXPECT_FALSE(missing.Connected());

    s.Port = "";
    missing.SetSettings(s);
    EXPECT_EQ(ErrorText([&] { missing.Open(); }), "Unable to open com port: no port name is set");

    s = port.Settings();
    // A custom rate of 0 is refused when the port opens, and the port is left closed.
    s.Baud = BaudRate::Custom;
    s.CustomBaudRate = 0;
    port.SetSettings(s);
    EXPECT_EQ(ErrorText([&] { port.Open(); }).rfind("Unable to set the baud rate of com port", 0), 0u);
    EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, HangUpClosesThePortAndOpenOpensAgain) {
    port.Open();
    std::vector<std::string> lost;
    port.OnLost = [&](const std::string& t) { lost.push_back(t); };
    int rx = 0;
    port.OnRxChar = [&](int) { ++rx; };
    // Hanging up the master triggers OnLost exactly once, with a text naming the device. It closes
    // the port without firing OnRxChar.
    pty.HangUp();
    ASSERT_TRUE(qttest::RunUntil([&] { return !port.Connected(); }));
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_NE(lost[0].find(pty.SlavePath()), std::string::npos);
    EXPECT_EQ(rx, 0);
    EXPECT_THROW(port.Write("A", 1), Exception);

    // The port is closed, not stuck: Open works as soon as a device is there.
    Pty next;
    ComSettings s = port.Settings();
    s.Port = next.SlavePath();
    port.SetSettings(s);
    port.Open();
    port.Write("B", 1);
    EXPECT_EQ(next.Receive(1), "B");
    // Reopening after a hang-up does not fire OnLost again.
    EXPECT_EQ(lost.size(), 1u);
}

// ------------------------------------------------------------ ComPort.ini

class ComPortIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "comport-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the string's own buffer, which is writable through
        // data().
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir = t;
        path = (dir / "ComPort.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // Binary mode writes the \r\n line ends exactly as given.
    void Put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Get() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string path;
    TComPort port;
};

// Loading a file that does not exist leaves the design settings in place. Storing writes the keys
// in a fixed order with CRLF line ends, and no Dtr or Rts key appears.
TEST_F(ComPortIniTest, FirstStoreWritesTheDesignSettings) {
    port.LoadSettings(path);  // no file: nothing changes
    EXPECT_EQ(port.Settings(), ComSettings{});
    port.StoreSettings(path);
    EXPECT_EQ(Get(), "[ComPort1]\r\nPort=COM5\r\nBaudRate=115200\r\nStopBits=1\r\nDataBits=8\r\n"
                     "Parity=None\r\nFlowControl=None\r\n");
}

// The CustomBaudRate key is written right after BaudRate=Custom and is read back as the rate.
TEST_F(ComPortIniTest, CustomBaudRateOnlyWithCustom) {
    ComSettings s;
    s.Baud = BaudRate::Custom;
    s.CustomBaudRate = 250000;
    port.SetSettings(s);
    port.StoreSettings(path);
    EXPECT_NE(Get().find("BaudRate=Custom\r\nCustomBaudRate=250000\r\n"), std::string::npos);
    TComPort again;
    again.LoadSettings(path);
    EXPECT_EQ(again.Settings().BitsPerSecond(), 250000);
}

struct LoadCase {
    const char* name;
    const char* file;
    ComSettings expected;  // from the design settings
};

// Starts from default-constructed settings, which are the design settings, and applies f to them.
ComSettings With(const std::function<void(ComSettings&)>& f) {
    ComSettings s;
    f(s);
    return s;
}

// Each row is loaded into a fresh component. Section, key and value texts match without regard to
// case. An unknown value keeps the current setting for that key only, and CustomBaudRate counts
// only when BaudRate is Custom.
const LoadCase kLoadCases[] = {
    {"all keys",
     "[ComPort1]\r\nPort=/dev/ttyUSB0\r\nBaudRate=9600\r\nStopBits=2\r\nDataBits=7\r\nParity=Even\r\n"
     "FlowControl=Hardware\r\n",
     With([](ComSettings& s) {
         s.Port = "/dev/ttyUSB0"; s.Baud = BaudRate::Baud9600; s.Stop = StopBits::Two;
         s.Data = DataBits::Seven; s.Parity = ParityBits::Even; s.Flow = FlowControl::Hardware;
     })},
    {"texts without regard to case",
     "[comport1]\r\nbaudrate=CUSTOM\r\ncustombaudrate=31250\r\nparity=mark\r\nflowcontrol=software\r\n"
     "stopbits=1.5\r\n",
     With([](ComSettings& s) {
         s.Baud = BaudRate::Custom; s.CustomBaudRate = 31250; s.Parity = ParityBits::Mark;
         s.Flow = FlowControl::Software; s.Stop = StopBits::OneAndHalf;
     })},
    {"missing keys keep the current settings", "[ComPort1]\r\nParity=Space\r\n",
     With([](ComSettings& s) { s.Parity = ParityBits::Space; })},
    {"custom rate defaults to 9600", "[ComPort1]\r\nBaudRate=Custom\r\n",
     With([](ComSettings& s) { s.Baud = BaudRate::Custom; s.CustomBaudRate = 9600; })},
    {"custom rate ignored without Custom", "[ComPort1]\r\nBaudRate=256000\r\nCustomBaudRate=5\r\n",
     With([](ComSettings& s) { s.Baud = BaudRate::Baud256000; })},
    {"unknown texts keep the current settings",
     "[ComPort1]\r\nBaudRate=115201\r\nDataBits=9\r\nParity=yes\r\nStopBits=3\r\nFlowControl=\r\n",
     ComSettings{}},
    {"other sections are not read", "[ComPort2]\r\nPort=COM1\r\n", ComSettings{}},
    {"flow control Custom kept", "[ComPort1]\r\nFlowControl=Custom\r\nPort=COM2\r\n",
     With([](ComSettings& s) { s.Flow = FlowControl::Custom; s.Port = "COM2"; })},
};

TEST_F(ComPortIniTest, LoadRows) {
    for (const LoadCase& c : kLoadCases) {
        // Put replaces the whole file, so no row sees the previous row's keys.
        Put(c.file);
        TComPort p;
        p.LoadSettings(path);
        EXPECT_EQ(p.Settings(), c.expected) << c.name;
    }
}

TEST_F(ComPortIniTest, EveryValueTextRoundTrips) {
    // The file is removed first so the store does not merge into the earlier round. The reader
    // starts with another port name, so an unread Port key would show up as a mismatch.
    auto roundTrip = [&](const ComSettings& s) {
        fs::remove(path);
        port.SetSettings(s);
        port.StoreSettings(path);
        TComPort back;
        ComSettings start;
        start.Port = "other";
        back.SetSettings(start);
        back.LoadSettings(path);
        EXPECT_EQ(back.Settings(), s) << Get();
    };
    // Each index of a value-text table is cast to its enum, so every entry of every table is
    // stored and read back.
    for (std::size_t i = 0; i < std::size(kBaudRateTexts); ++i)
        roundTrip(With([i](ComSettings& s) { s.Baud = BaudRate(i); s.CustomBaudRate = 9600; }));
    for (std::size_t i = 0; i < std::size(kStopBitsTexts); ++i)
        roundTrip(With([i](ComSettings& s) { s.Stop = StopBits(i); }));
    for (std::size_t i = 0; i < std::size(kDataBitsTexts); ++i)
        roundTrip(With([i](ComSettings& s) { s.Data = DataBits(i); }));
    for (std::size_t i = 0; i < std::size(kParityTexts); ++i)
        roundTrip(With([i](ComSettings& s) { s.Parity = ParityBits(i); }));
    for (std::size_t i = 0; i < std::size(kFlowControlTexts); ++i)
        roundTrip(With([i](ComSettings& s) { s.Flow = FlowControl(i); }));
}

// The section takes the component's objectName. Sections already in the file keep their keys, and
// the new section comes after them.
TEST_F(ComPortIniTest, SectionIsNamedAfterTheComponentAndOtherLinesStay) {
    Put("[General]\r\nAdr=3\r\n");
    port.setObjectName("ComPortB");
    port.StoreSettings(path);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "ComPortB"}));
    EXPECT_EQ(ini.ReadInteger("General", "Adr", 0), 3);
}

TEST_F(ComPortIniTest, StoreFailureRaisesTheFileError) {
    // The directory does not exist, so storing fails. The message ends with the system text for
    // that error.
    const std::string bad = (dir / "missing" / "ComPort.ini").string();
    try {
        port.StoreSettings(bad);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + bad + ": No such file or directory");
    }
}

} // namespace

