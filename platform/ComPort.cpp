/*
 * Converts the port settings to and from their settings-file texts, maps port names to device
 * paths, and drives one QSerialPort through TComPort, which keeps the settings in settings_. Open
 * turns the port name into a device path, opens the device and then calls Apply to push every
 * setting onto it; SetSettings either stores the new settings or, when the port is open, applies
 * them or reopens the port. Received data reaches OnRxChar through readyRead, and a resource or
 * read error reaches HandleError, which closes the port and reports it through OnLost.
 * LoadSettings and StoreSettings use the INI section named by objectName, and loading ends in
 * SetSettings.
 */
#include "platform/ComPort.h"

#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QSerialPort>

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>

namespace platform {

namespace {

// ASCII case-insensitive equality; the cast to unsigned char keeps tolower defined for bytes above
// 127 in windows-1250 texts.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The index of the first matching text becomes the enum value, so each text array must list its
// texts in enum order; on no match v is left as it was.
template <class E, std::size_t N>
bool Lookup(const char* const (&texts)[N], std::string_view text, E& v) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(texts[i], text)) {
            v = static_cast<E>(i);
            return true;
        }
    return false;
}

// A value outside the array gives an empty text instead of reading past the end.
template <class E, std::size_t N>
const char* Text(const char* const (&texts)[N], E v) {
    std::size_t i = static_cast<std::size_t>(v);
    return i < N ? texts[i] : "";
}

// Indexed by BaudRate, so the order must match kBaudRateTexts; slot 0 belongs to Custom, whose
// rate comes from CustomBaudRate instead. The static_assert only checks that the lengths agree.
constexpr int kRates[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                          14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
static_assert(std::size(kRates) == std::size(kBaudRateTexts));

std::string Reason(const QSerialPort& port) { return port.errorString().toStdString(); }

} // namespace

const char* ToText(BaudRate v) { return Text(kBaudRateTexts, v); }
const char* ToText(StopBits v) { return Text(kStopBitsTexts, v); }
const char* ToText(DataBits v) { return Text(kDataBitsTexts, v); }
const char* ToText(ParityBits v) { return Text(kParityTexts, v); }
const char* ToText(FlowControl v) { return Text(kFlowControlTexts, v); }
bool FromText(std::string_view t, BaudRate& v) { return Lookup(kBaudRateTexts, t, v); }
bool FromText(std::string_view t, StopBits& v) { return Lookup(kStopBitsTexts, t, v); }
bool FromText(std::string_view t, DataBits& v) { return Lookup(kDataBitsTexts, t, v); }
bool FromText(std::string_view t, ParityBits& v) { return Lookup(kParityTexts, t, v); }
bool FromText(std::string_view t, FlowControl& v) { return Lookup(kFlowControlTexts, t, v); }

int ComSettings::BitsPerSecond() const {
    // For example, Baud115200 is index 13, which gives 115200. Custom returns CustomBaudRate
    // unchecked, so it may be zero or negative; Apply rejects such a value.
    return Baud == BaudRate::Custom ? CustomBaudRate : kRates[static_cast<std::size_t>(Baud)];
}

// Examples: "" stays "", "/dev/pts/3" is kept as is, "COM5" and "com5" give "/dev/ttyS4", "COM12"
// gives "/dev/ttyS11". "COM0", "COMX" and a bare "COM" fail the test and fall through to
// "/dev/COM0", "/dev/COMX" and "/dev/COM", and "ttyUSB0" gives "/dev/ttyUSB0".
std::string DevicePathOf(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::string(name);
    if (name.size() > 3 && SameText(name.substr(0, 3), "COM")) {
        std::string_view digits = name.substr(3);
        long n = 0;
        // Only one to six digits count as a COM number, so an accepted number stays below a
        // million; a non-digit anywhere discards the result.
        bool ok = digits.size() <= 6;
        for (char c : digits) {
            if (c < '0' || c > '9') ok = false;
            n = n * 10 + (c - '0');
        }
        if (ok && n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    }
    return "/dev/" + std::string(name);
}

// port_ has no Qt parent and is owned by the unique_ptr. The object name "ComPort1" is the default
// INI section. The lambdas pass the waiting byte count to OnRxChar and forward the error code as
// an int to HandleError.
TComPort::TComPort(QObject* parent) : QObject(parent), port_(std::make_unique<QSerialPort>()) {
    setObjectName(QStringLiteral("ComPort1"));
    connect(port_.get(), &QSerialPort::readyRead, this, [this] {
        if (OnRxChar) OnRxChar(InputCount());
    });
    connect(port_.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { HandleError(int(e)); });
}

TComPort::~TComPort() { Close(); }

// Shows the name alone when it already is the device path ("/dev/pts/3"), otherwise both, for
// example "COM5 (/dev/ttyS4)".
std::string TComPort::Describe() const {
    const std::string device = DevicePathOf(settings_.Port);
    if (settings_.Port.empty()) return "(no port name)";
    return device == settings_.Port ? settings_.Port : settings_.Port + " (" + device + ")";
}

bool TComPort::Connected() const { return port_->isOpen(); }

int TComPort::InputCount() const {
    // bytesAvailable is 64-bit, so it is clamped to INT_MAX for the int callback; a closed port
    // reports 0.
    return port_->isOpen() ? int(std::min<qint64>(port_->bytesAvailable(), INT_MAX)) : 0;
}

void TComPort::Open() {
    if (port_->isOpen()) return;
    if (settings_.Port.empty()) throw Exception("Unable to open com port: no port name is set");
    // Clears any error left from before, so Reason describes only this open.
    port_->clearError();
    port_->setPortName(QString::fromLocal8Bit(DevicePathOf(settings_.Port)));
    if (!port_->open(QIODevice::ReadWrite))
        throw Exception("Unable to open com port " + Describe() + ": " + Reason(*port_));
    // If any setting fails, the port is closed again before rethrowing, so a port is never left
    // open with only part of its settings.
    try {
        Apply();
    } catch (...) {
        port_->close();
        throw;
    }
}

void TComPort::Close() {
    if (port_->isOpen()) port_->close();
}

// Brings the open port to the settings.
void TComPort::Apply() {
    // Requires an open port. Each table below is indexed by the enum's value, so its order must
    // match the enum; Custom flow control maps to NoFlowControl, like None.
    const ComSettings& s = settings_;
    auto check = [this](bool ok, const char* what) {
        if (!ok)
            throw Exception("Unable to set the " + std::string(what) + " of com port " + Describe() + ": " +
                            Reason(*port_));
    };
    // Checked before setBaudRate so that a zero or negative custom rate gets its own message
    // rather than a driver error.
    if (s.BitsPerSecond() <= 0)
        throw Exception("Unable to set the baud rate of com port " + Describe() + ": " +
                        std::to_string(s.BitsPerSecond()) + " is no baud rate");
    check(port_->setBaudRate(s.BitsPerSecond()), "baud rate");
    static constexpr QSerialPort::DataBits kData[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                      QSerialPort::Data7, QSerialPort::Data8};
    static constexpr QSerialPort::StopBits kStop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                      QSerialPort::TwoStop};
    static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                      QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                      QSerialPort::SpaceParity};
    static constexpr QSerialPort::FlowControl kFlow[] = {QSerialPort::HardwareControl,
                                                         QSerialPort::SoftwareControl,
                                                         QSerialPort::NoFlowControl,
                                                         QSerialPort::NoFlowControl};
    check(port_->setDataBits(kData[static_cast<int>(s.Data)]), "data bits");
    check(port_->setStopBits(kStop[static_cast<int>(s.Stop)]), "stop bits");
    check(port_->setParity(kParity[static_cast<int>(s.Parity)]), "parity");
    check(port_->setFlowControl(kFlow[static_cast<int>(s.Flow)]), "flow control");
    // Devices without modem lines (pseudo-terminals, some adapters) refuse
    // these; the port works without them.
    port_->setDataTerminalReady(s.Dtr);
    // Under hardware flow control the handshake drives RTS, so the Rts setting is left out.
    if (s.Flow != FlowControl::Hardware) port_->setRequestToSend(s.Rts);
    // Discards errors from devices that refuse the DTR or RTS change, so Write's later error
    // checks do not see them.
    port_->clearError();
}

void TComPort::SetSettings(const ComSettings& settings) {
    const bool open = port_->isOpen();
    // Compared before settings_ is overwritten. A closed port only stores the settings; they take
    // effect at the next Open.
    const bool newPort = settings.Port != settings_.Port;
    settings_ = settings;
    if (!open) return;
    if (newPort) {
        // A new name needs the device reopened; if Open throws, the port stays closed.
        Close();
        Open();
        return;
    }
    try {
        Apply();
    } catch (...) {
        // A setting the open port refuses closes it, matching Open's rule.
        Close();
        throw;
    }
}

void TComPort::HandleError(int error) {
    const auto e = QSerialPort::SerialPortError(error);
    // Only resource and read errors count as a loss; the isOpen check keeps a second error for an
    // already closed port from reporting again.
    if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError) return;
    if (!port_->isOpen()) return;
    // After a hang-up the read reports an error with a stale error number and
    // the port may stop reading: the port is gone, whatever the number says.
    const std::string text = "Com port " + Describe() + " was lost (hung up or removed)";
    // Closed before OnLost runs, so the handler already sees Connected() as false.
    port_->close();
    if (OnLost) OnLost(text);
}

std::size_t TComPort::Write(const void* data, std::size_t count) {
    if (!port_->isOpen()) throw Exception("Unable to write to com port " + Describe() + ": the port is not open");
    // Cleared so the error checks after flush reflect only this write.
    port_->clearError();
    const qint64 n = port_->write(static_cast<const char*>(data), qint64(count));
    // A partial write counts as a failure, just like a negative result.
    if (n < 0 || std::size_t(n) != count)
        throw Exception("Unable to write to com port " + Describe() + ": " + Reason(*port_));
    port_->flush();  // out now rather than at the next turn of the event loop
    // HandleError may have closed the port during the flush, which is caught here as a lost port.
    if (!port_->isOpen()) throw Exception("Unable to write to com port " + Describe() + ": the port was lost");
    if (port_->error() == QSerialPort::WriteError || port_->error() == QSerialPort::ResourceError)
        throw Exception("Unable to write to com port " + Describe() + ": " + Reason(*port_));
    return count;
}

std::size_t TComPort::Read(void* data, std::size_t count) {
    if (!port_->isOpen()) throw Exception("Unable to read from com port " + Describe() + ": the port is not open");
    // May return 0 when nothing is waiting; only a negative result raises.
    const qint64 n = port_->read(static_cast<char*>(data), qint64(count));
    if (n < 0) throw Exception("Unable to read from com port " + Describe() + ": " + Reason(*port_));
    return std::size_t(n);
}

void TComPort::LoadSettings(IniFile& ini) {
    const std::string section = objectName().toStdString();
    // Starts from the current settings, so a missing key or an unknown text keeps the present
    // value. Dtr and Rts are never read from the file.
    ComSettings s = settings_;
    // Reports whether the key exists, so an absent key is told apart from an empty value.
    auto text = [&](const char* key, std::string& out) {
        if (!ini.ValueExists(section, key)) return false;
        out = ini.ReadString(section, key, "");
        return true;
    };
    std::string t;
    if (text("Port", t)) s.Port = t;
    // CustomBaudRate is read only when the BaudRate text parses as Custom, with 9600 as its
    // default.
    if (text("BaudRate", t) && FromText(t, s.Baud) && s.Baud == BaudRate::Custom)
        s.CustomBaudRate = ini.ReadInteger(section, "CustomBaudRate", 9600);
    if (text("StopBits", t)) FromText(t, s.Stop);
    if (text("DataBits", t)) FromText(t, s.Data);
    if (text("Parity", t)) FromText(t, s.Parity);
    if (text("FlowControl", t)) FromText(t, s.Flow);
    // Applies the settings at once, so loading into an open port may reopen it or throw.
    SetSettings(s);
}

// Writes the keys LoadSettings reads; CustomBaudRate only for a Custom rate. Dtr and Rts are not
// stored.
void TComPort::StoreSettings(IniFile& ini) const {
    const std::string section = objectName().toStdString();
    ini.WriteString(section, "Port", settings_.Port);
    ini.WriteString(section, "BaudRate", ToText(settings_.Baud));
    if (settings_.Baud == BaudRate::Custom) ini.WriteInteger(section, "CustomBaudRate", settings_.CustomBaudRate);
    ini.WriteString(section, "StopBits", ToText(settings_.Stop));
    ini.WriteString(section, "DataBits", ToText(settings_.Data));
    ini.WriteString(section, "Parity", ToText(settings_.Parity));
    ini.WriteString(section, "FlowControl", ToText(settings_.Flow));
}

// Path overloads: they build an IniFile for the path and hand it to the overloads above.
void TComPort::LoadSettings(const std::string& iniPath) {
    IniFile ini(iniPath);
    LoadSettings(ini);
}

void TComPort::StoreSettings(const std::string& iniPath) const {
    IniFile ini(iniPath);
    StoreSettings(ini);
}

} // namespace platform
