#pragma once
// The serial component: one port with its settings, opened and closed by the
// window, written in one call per frame, read from its received-characters
// event on the GUI thread, and its settings loaded from and stored into an
// INI file section named after the component.
//
// A port name is a device path ("/dev/pts/3") or a name under /dev
// ("ttyUSB0"); "COMn" stands for /dev/ttyS(n-1).  A port that hangs up or
// disappears is closed at once (the read error of a hung-up device is not a
// stall to wait out); Open opens it again.
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSerialPort;

namespace platform {

class IniFile;

// The enumerations are in the order of their texts below.
enum class BaudRate {
    Custom, Baud110, Baud300, Baud600, Baud1200, Baud2400, Baud4800, Baud9600, Baud14400, Baud19200, Baud38400,
    Baud56000, Baud57600, Baud115200, Baud128000, Baud256000
};
enum class StopBits { One, OneAndHalf, Two };
enum class DataBits { Five, Six, Seven, Eight };
enum class ParityBits { None, Odd, Even, Mark, Space };
enum class FlowControl { Hardware, Software, None, Custom };

// The value texts of the settings file.
inline constexpr const char* kBaudRateTexts[] = {
    "Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
    "56000", "57600", "115200", "128000", "256000"};
inline constexpr const char* kStopBitsTexts[] = {"1", "1.5", "2"};
inline constexpr const char* kDataBitsTexts[] = {"5", "6", "7", "8"};
inline constexpr const char* kParityTexts[] = {"None", "Odd", "Even", "Mark", "Space"};
inline constexpr const char* kFlowControlTexts[] = {"Hardware", "Software", "None", "Custom"};

const char* ToText(BaudRate v);
const char* ToText(StopBits v);
const char* ToText(DataBits v);
const char* ToText(ParityBits v);
const char* ToText(FlowControl v);
// Texts compared without regard to case; false (and v unchanged) for any other text.
bool FromText(std::string_view text, BaudRate& v);
bool FromText(std::string_view text, StopBits& v);
bool FromText(std::string_view text, DataBits& v);
bool FromText(std::string_view text, ParityBits& v);
bool FromText(std::string_view text, FlowControl& v);

// The port's settings; the defaults are the window's design settings.
// "Custom" flow control uses no handshake; it keeps a setting made elsewhere
// from being stored as one of the named ones.
struct ComSettings {
    std::string Port = "COM5";
    BaudRate Baud = BaudRate::Baud115200;
    int CustomBaudRate = 9600;  // used when Baud is Custom
    DataBits Data = DataBits::Eight;
    StopBits Stop = StopBits::One;
    ParityBits Parity = ParityBits::None;
    FlowControl Flow = FlowControl::None;
    bool Dtr = false;  // DTR line held on
    bool Rts = false;  // RTS line held on (unless RTS does the hardware handshake)

    int BitsPerSecond() const;
    bool operator==(const ComSettings&) const = default;
};

// The device a port name stands for.
std::string DevicePathOf(std::string_view portName);

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;  // closes the port

    const ComSettings& Settings() const { return settings_; }
    // Takes effect at once: an open port gets the new settings, or is closed
    // and the new port opened when the name changed (a failure raises and
    // leaves the port closed).
    void SetSettings(const ComSettings& settings);

    // Nothing happens when the port is open already; a failure raises.
    void Open();
    // Nothing happens when the port is closed.
    void Close();
    bool Connected() const;

    // Hands the whole buffer to the port; raises when the port is not open
    // or the write fails.  Returns the count handed over.
    std::size_t Write(const void* data, std::size_t count);
    // Reads up to count received bytes; returns the count actually read.
    // Raises when the port is not open.
    std::size_t Read(void* data, std::size_t count);
    // Received bytes waiting to be read.
    int InputCount() const;

    // Section named after the component (its objectName, "ComPort1" by default).
    // A missing key or an unknown text leaves the current setting.
    void LoadSettings(IniFile& ini);
    void StoreSettings(IniFile& ini) const;
    void LoadSettings(const std::string& iniPath);
    void StoreSettings(const std::string& iniPath) const;

    // Received characters: called on the GUI thread with the count waiting.
    std::function<void(int count)> OnRxChar;
    // The port was lost (hang-up, device gone) and has been closed.
    std::function<void(const std::string& text)> OnLost;

private:
    void Apply();
    void HandleError(int error);
    std::string Describe() const;

    ComSettings settings_;
    std::unique_ptr<QSerialPort> port_;
};

} // namespace platform
