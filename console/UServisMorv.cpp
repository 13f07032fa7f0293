#include "console/UServisMorv.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/ComPortDialog.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/TimeSeparator.h"
#include "shared/LogStart.h"

namespace kelvora {

namespace {

// Height of a label placed above its control.
constexpr int kLabelGap = 17;

} // namespace

TForm1::TForm1(platform::Application& app, Program& program) : ServisForm(app), app_(app), program_(program)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(platform::FromCp1250(kCaption));
    setFont(platform::FormFont());
    resize(kClientWidth, kClientHeight);

    CreatePages();

    Timer1 = Own(new platform::TTimer(this, "Timer1", 1000, false));
    Timer1->OnTimer = app_.Guard([this] { Timer1Timer(); });

    ComPort1 = Own(new platform::TComPort(this));
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    ComPort1->SetSettings(platform::ComSettings{});  // COM5, 115200, 8N1, no flow control, DTR and RTS off
    ComPort1->OnRxChar = [this](int count) { app_.Try([&] { ComPort1RxChar(count); }); };

    CreateStatusPages();
    replyHandlers_ = std::make_unique<PanelReplyHandlers>(program_.Link, *this, *statusPages_,
                                                          program_.PanelRegistry, program_.Reports,
                                                          program_.Clock, platform::SystemTimeSeparator());
    program_.Link.SetReplyHandlers(replyHandlers_.get());
    program_.LinkHost.Attach(this);

    OnShow = app_.Guard([this] { FormShow(); });
    app_.Try([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    program_.LinkHost.Attach(nullptr);
    program_.Link.SetReplyHandlers(nullptr);
    program_.PanelRegistry.SetIniFile(nullptr);
    Timer1->SetEnabled(false);
    lamps_->TimerLed->SetEnabled(false);
    // The port closes with the window, before anything of the window's state
    // is gone.
    ComPort1->OnRxChar = nullptr;
    delete ComPort1;
    ComPort1 = nullptr;
}

void TForm1::CreatePages()
{
    PageControl1 = Own(new platform::TPageControl(this, "PageControl1", 0, 0, kClientWidth, kClientHeight));
    Master = Own(new platform::TTabSheet(*PageControl1, "Master", "Master"));
    TabSheet2 = Own(new platform::TTabSheet(*PageControl1, "TabSheet2", "Communication"));
    TabSheet3 = Own(new platform::TTabSheet(*PageControl1, "TabSheet3", "Chart"));
    TabSheetSl1 = Own(new platform::TTabSheet(*PageControl1, "TabSheetSl1", "Slave 1"));
    TabSheetSl2 = Own(new platform::TTabSheet(*PageControl1, "TabSheetSl2", "Slave2"));
    TabSheetSl3 = Own(new platform::TTabSheet(*PageControl1, "TabSheetSl3", "Slave3"));
    TabSheetSl4 = Own(new platform::TTabSheet(*PageControl1, "TabSheetSl4", "Slave4"));
    CreateCommunicationPage();
    PageControl1->SetActivePage(TabSheet2);
}

void TForm1::CreateCommunicationPage()
{
    using namespace platform;
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = Own(new TPanel(TabSheet2, "Panel1", 0, 0, kClientWidth, 170));
    Panel1->setFixedHeight(170);
    layout->addWidget(Panel1);

    QWidget* p = Panel1;
    Button1 = Own(new TButton(p, "Button1", "Init", 28, 25, 75, 25));
    ButtonStop = Own(new TButton(p, "ButtonStop", "Stop", 129, 25, 75, 25));
    Button2 = Own(new TButton(p, "Button2", "Clear", 233, 25, 75, 25));
    LabelAdr = Own(new TLabel(p, "LabelAdr", "Address", 440, 25 - kLabelGap));
    SpinEditAdr = Own(new TSpinEdit(p, "SpinEditAdr", 440, 25, 81, 26));
    Button5 = Own(new TButton(p, "Button5", "Com settings", 758, 25, 115, 25));
    ButtonSetTime = Own(new TButton(p, "ButtonSetTime", "Set time", 28, 70, 75, 25));
    Button8 = Own(new TButton(p, "Button8", "Get events", 130, 70, 129, 25));
    ButtonVerse = Own(new TButton(p, "ButtonVerse", "Software version", 758, 70, 115, 25));
    LabelRefresh = Own(new TLabel(p, "LabelRefresh", "Refresh", 447, 120 - kLabelGap));
    SpinEditRefresh = Own(new TSpinEdit(p, "SpinEditRefresh", 447, 120, 74, 26));
    LabelIP = Own(new TLabel(p, "LabelIP", "IP address", 761, 120 - kLabelGap));
    EditIP = Own(new TEdit(p, "EditIP", 761, 120, 112, 24));
    Button7 = Own(new TButton(p, "Button7", "Get samp.", 28, 120, 75, 25));
    ButtonSetSlave = Own(new TButton(p, "ButtonSetSlave", "Set slaves", 129, 120, 130, 25));
    SpinEditSlave = Own(new TSpinEdit(p, "SpinEditSlave", 281, 120, 48, 26));
    CheckBoxUDP = Own(new TCheckBox(p, "CheckBoxUDP", "UDP", 604, 124, 97, 17));

    Memo1 = Own(new TMemo(TabSheet2, "Memo1", "Courier", 17));
    layout->addWidget(Memo1, 1);

    // Initial states and ranges, before any handler is bound, so setting
    // them calls none.
    SpinEditAdr->SetValue(0);  // no limits: minimum and maximum both 0
    SpinEditRefresh->SetMinValue(100);
    SpinEditRefresh->SetMaxValue(10000);
    SpinEditRefresh->SetValue(1000);
    SpinEditSlave->SetMinValue(0);
    SpinEditSlave->SetMaxValue(4);
    SpinEditSlave->SetValue(0);
    EditIP->SetText(kDefaultIP);
    EditIP->setEnabled(false);
    CheckBoxUDP->SetChecked(false);
    Button7->setVisible(false);
    Button8->setVisible(false);

    Button1->OnClick = app_.Guard([this] { Button1Click(); });
    ButtonStop->OnClick = app_.Guard([this] { ButtonStopClick(); });
    Button2->OnClick = app_.Guard([this] { Button2Click(); });
    Button5->OnClick = app_.Guard([this] { Button5Click(); });
    ButtonSetTime->OnClick = app_.Guard([this] { ButtonSetTimeClick(); });
    ButtonSetSlave->OnClick = app_.Guard([this] { ButtonSetSlaveClick(); });
    ButtonVerse->OnClick = app_.Guard([this] { ButtonVerseClick(); });
    Button7->OnClick = app_.Guard([this] { Button7Click(); });
    Button8->OnClick = app_.Guard([this] { Button8Click(); });
    CheckBoxUDP->OnClick = app_.Guard([this] { CheckBoxUDPClick(); });
    SpinEditAdr->OnChange = app_.Guard([this] { SpinEditAdrChange(); });
    SpinEditRefresh->OnChange = app_.Guard([this] { SpinEditRefreshChange(); });
}

void TForm1::CreateStatusPages()
{
    statusPages_ = std::make_unique<StatusPages>(
        Master, TabSheet3, std::array<QWidget*, 4>{TabSheetSl1, TabSheetSl2, TabSheetSl3, TabSheetSl4}, Components,
        &app_);
    CommandLink& link = program_.Link;
    lamps_ = std::make_unique<Lamps>(this, Components, link.LedMaster0, link.LedMaster1, link.LedSlave0,
                                     link.LedSlave1);
    lamps_->TimerLed->OnTimer = app_.Guard([this] { lamps_->TimerLedTimer(); });
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PageControl1->setGeometry(rect());  // the page control is the whole client area
}

// ---- creation, showing ------------------------------------------------------

void TForm1::FormShow()
{
    // Each step counts as done once it returned; a failing step raises and
    // ends the showing there.
    auto done = [this](int step) { showStepsDone_ = step; };

    lamps_->FillLedTable(Components, [this](const std::string& line) { Memo1->AddLine(line); });
    done(1);
    exeDir_ = app_.ExeDir();
    done(2);
    iniFile_ = std::make_unique<platform::IniFile>(exeDir_ + kSettingsFile);
    program_.PanelRegistry.SetIniFile(iniFile_.get());
    done(3);
    common::StartLog(program_.MemoDevice, *Memo1);
    done(4);
    Timer1->SetEnabled(true);  // interval still 1000: the first poll a second from now
    done(5);
    // "Sys. ready" lit; the first lamp tick redraws it from the lamp words.
    if (auto* led = findChild<platform::TShape*>(QStringLiteral("LedProvoz")))
        led->SetBrushStyle(platform::bsSolid);
    done(6);
    SpinEditAdr->SetValue(iniFile_->ReadInteger(kGeneral, "Adr", 2));
    done(7);
    CheckBoxUDP->SetChecked(iniFile_->ReadBool(kGeneral, "UDP", true));  // its click handler runs on a change
    done(8);
    EditIP->SetText(iniFile_->ReadString(kGeneral, "IP", kDefaultIP));
    done(9);
    ComPort1->LoadSettings(exeDir_ + kComPortFile);
    done(10);
    ComPort1->Open();
    done(11);
    // A program without a sockets library (the window's own tests) has no
    // UDP link; a UDP send then fails.
    if (program_.UdpLink)
        program_.UdpLink->StartUdpLink();
    done(12);
}

// ---- polling and reception --------------------------------------------------

void TForm1::Timer1Timer()
{
    if (PollBusy)
        return;
    PollBusy = true;
    Timer1->SetEnabled(false);
    // A send that fails raises here: the timer stays disabled and PollBusy
    // set, so polling stays stopped for the rest of the run.
    program_.Link.SendCommand('A', nullptr, 0);
    PollBusy = false;
    Timer1->SetInterval(SpinEditRefresh->Value());
    Timer1->SetEnabled(true);
}

void TForm1::ComPort1RxChar(int Count)
{
    if (Count <= 0)
        return;
    std::vector<uint8_t> buf(static_cast<std::size_t>(Count));
    const std::size_t n = ComPort1->Read(buf.data(), buf.size());
    // Once the close has ended reception the bytes are read and dropped.
    if (program_.Link.ReceptionEnded())
        return;
    for (std::size_t i = 0; i < n; ++i)
        program_.Link.RxByte(buf[i]);
}

// ---- buttons and controls ---------------------------------------------------

void TForm1::Button1Click() { ComPort1->Open(); }
void TForm1::ButtonStopClick() { ComPort1->Close(); }
void TForm1::Button2Click() { Memo1->Clear(); }

void TForm1::Button5Click() { platform::ShowComPortDialog(*ComPort1, this); }

void TForm1::ButtonSetTimeClick()
{
    const platform::DateTime now = program_.Clock.Now();
    if (now.year < 2000 || now.year > 2255)
        throw platform::Exception("The clock cannot be set: the year " + std::to_string(now.year) +
                                  " is outside 2000 to 2255");
    const uint8_t data[6] = {static_cast<uint8_t>(now.second), static_cast<uint8_t>(now.minute),
                             static_cast<uint8_t>(now.hour),   static_cast<uint8_t>(now.day),
                             static_cast<uint8_t>(now.month),  static_cast<uint8_t>(now.year - 2000)};
    program_.Link.SendCommand('T', data, sizeof data);
}

void TForm1::ButtonSetSlaveClick()
{
    // The button took the focus before this runs, so the value is in its
    // range 0 to 4 already; the range is applied once more all the same.
    const uint8_t data[1] = {static_cast<uint8_t>(SpinEditSlave->CheckValue(SpinEditSlave->Value()))};
    program_.Link.SendCommand('S', data, sizeof data);
}

void TForm1::SendNoData(uint8_t cmd) { program_.Link.SendCommand(cmd, nullptr, 0); }
void TForm1::ButtonVerseClick() { SendNoData('V'); }
void TForm1::Button7Click() { SendNoData('U'); }

void TForm1::Button8Click()
{
    const uint8_t data[2] = {static_cast<uint8_t>(kGetEventsIndex & 0xFF), static_cast<uint8_t>(kGetEventsIndex >> 8)};
    program_.Link.SendCommand('G', data, sizeof data);
}

void TForm1::CheckBoxUDPClick() { EditIP->setEnabled(!CheckBoxUDP->Checked()); }

void TForm1::SpinEditAdrChange()
{
    // The address setting is kept and stored, but every frame carries the
    // fixed device address, so nothing is derived from it here.
}

void TForm1::SpinEditRefreshChange()
{
    // A value below 0 (typed, before the focus exit brings it to 100) is
    // taken by the timer as 0: polling pauses until a valid value comes.
    Timer1->SetInterval(SpinEditRefresh->Value());
}

// ---- close ------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    if (!app_.Try([&] { FormCloseQuery(canClose); }) || !canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit Closed();
}

void TForm1::FormCloseQuery(bool& CanClose)
{
    Timer1->SetEnabled(false);
    if (closing_)
        CanClose = false;
}

void TForm1::FormClose()
{
    closing_ = true;
    // Every step runs even when one before it failed, so the window always
    // closes, the settings object always goes and the record file is always
    // closed; the failures are shown together at the end.
    std::vector<std::string> failures;
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    };
    platform::IniFile* ini = iniFile_.get();

    step([&] { Timer1->SetEnabled(false); });
    step([&] { program_.TimerW.WaitMs(1000); });
    step([&] { program_.Link.EndReception(); });
    step([&] {
        if (program_.UdpLink)
            program_.UdpLink->EndReception();  // the worker ends: nothing is received from here on
    });
    if (showStepsDone_ >= 10)
        step([&] { ComPort1->StoreSettings(exeDir_ + kComPortFile); });
    // The keys of the controls the showing got to fill (its steps 7, 8 and
    // 9), in one write: a file that cannot be written fails once, not once
    // a key, and is synced once.
    if (ini != nullptr && showStepsDone_ >= 7)
        step([&] {
            const std::string adr = std::to_string(SpinEditAdr->Value());
            const std::string ip = EditIP->Text();
            const platform::IniFile::Entry keys[] = {{kGeneral, "Adr", adr},
                                                     {kGeneral, "UDP", CheckBoxUDP->Checked() ? "1" : "0"},
                                                     {kGeneral, "IP", ip}};
            const auto filled = static_cast<std::size_t>(std::min(showStepsDone_, 9) - 6);
            ini->WriteStrings(std::span<const platform::IniFile::Entry>(keys, filled));
        });
    program_.PanelRegistry.SetIniFile(nullptr);
    iniFile_.reset();
    step([&] { ZaznamFile.Close(); });

    if (!failures.empty()) {
        std::string text;
        for (const std::string& f : failures)
            text += (text.empty() ? "" : "\n") + f;
        app_.ShowError(text);
    }
    closing_ = false;
}

// ---- host of the command link -----------------------------------------------

bool TForm1::UdpChecked() { return CheckBoxUDP->Checked(); }
std::string TForm1::EditIPText() { return EditIP->Text(); }

void TForm1::ComPortWrite(const uint8_t* data, std::size_t len) { ComPort1->Write(data, len); }

void TForm1::UdpSend(const std::string& portText, const std::string& hostText, const uint8_t* data, std::size_t len)
{
    if (!program_.UdpLink)
        throw platform::Exception("The UDP link is not started");
    program_.UdpLink->Send(portText, hostText, data, len);
}

void TForm1::MemoAddLine(const std::string& line) { Memo1->AddLine(line); }

} // namespace kelvora
