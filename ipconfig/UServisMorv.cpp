#include "ipconfig/UServisMorv.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPalette>
#include <QResizeEvent>
#include <exception>
#include <functional>
#include <vector>

#include "platform/ComPortDialog.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "shared/LogStart.h"

namespace kelvoraip {

TForm1::TForm1(platform::Application& app, IpConfigProgram& program)
    : ServisForm(app), app_(app), program_(program)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(platform::FromCp1250(kCaption));
    setFont(platform::FormFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));  // the button face colour
    setPalette(pal);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);
    move(kLeft, kTop);

    CreateControls();

    ComPort1 = new platform::TComPort(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    ComPort1->SetSettings(platform::ComSettings{});  // COM5, 115200, 8N1, no flow control, DTR and RTS off
    ComPort1->OnRxChar = [this](int count) { app_.Try([&] { ComPort1RxChar(count); }); };

    program_.Link.SetHost(this);
    OnShow = app_.Guard([this] { FormShow(); });
    app_.Try([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    program_.Link.SetHost(nullptr);
    // The port closes with the window, before anything of the window's
    // state is gone.
    ComPort1->OnRxChar = nullptr;
    delete ComPort1;
    ComPort1 = nullptr;
}

void TForm1::CreateControls()
{
    using namespace platform;
    Panel3 = new TPanel(this, "Panel3", 0, 0, kClientWidth, kPanelHeight);
    QWidget* p = Panel3;

    // In tab order.
    Button5 = new TButton(p, "Button5", "Com seting", 312, 17, 104, 25);
    Button2 = new TButton(p, "Button2", "Clear", 12, 354, 75, 25);
    ButtonWrite = new TButton(p, "ButtonWrite", "Write", 312, 72, 104, 25);
    EditIPS = new TEdit(p, "EditIPS", 48, 75, 121, 24);
    EditIPG = new TEdit(p, "EditIPG", 48, 120, 121, 24);
    EditMask = new TEdit(p, "EditMask", 48, 168, 121, 24);
    EditMac6 = new TEdit(p, "EditMac6", 48, 272, 25, 24);
    EditMac5 = new TEdit(p, "EditMac5", 79, 272, 25, 24);
    EditMac4 = new TEdit(p, "EditMac4", 110, 272, 25, 24);
    EditMac3 = new TEdit(p, "EditMac3", 141, 272, 25, 24);
    EditMac2 = new TEdit(p, "EditMac2", 172, 272, 25, 24);
    EditMac1 = new TEdit(p, "EditMac1", 203, 272, 25, 24);
    EditIPP = new TEdit(p, "EditIPP", 48, 216, 121, 24);
    ButtonRead = new TButton(p, "ButtonRead", "Read", 312, 120, 104, 25);

    Label1 = new TLabel(p, "Label1", "Self IP ", 184, 78);
    Label2 = new TLabel(p, "Label2", "Gateway IP", 184, 123);
    Label3 = new TLabel(p, "Label3", "Mask", 184, 171);
    Label4 = new TLabel(p, "Label4", "Server IP(not used)", 184, 219);
    Label5 = new TLabel(p, "Label5", "MAC address", 249, 275);

    QWidget* tabOrder[] = {Button5, Button2,  ButtonWrite, EditIPS,  EditIPG,  EditMask, EditMac6,
                           EditMac5, EditMac4, EditMac3,   EditMac2, EditMac1, EditIPP,  ButtonRead};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // The design's initial texts write every number with three digits.
    EditIPS->SetText("192.168.001.101");
    EditIPG->SetText("192.168.001.001");
    EditMask->SetText("255.255.255.000");
    EditIPP->SetText("192.168.001.002");
    TEdit* macs[] = {EditMac6, EditMac5, EditMac4, EditMac3, EditMac2, EditMac1};
    const char* macTexts[] = {"06", "05", "04", "03", "02", "01"};
    for (std::size_t i = 0; i < std::size(macs); ++i) {
        macs[i]->setMaxLength(2);
        macs[i]->SetText(macTexts[i]);
    }
    ButtonWrite->setEnabled(false);

    Memo1 = new TMemo(this, "Memo1");
    Memo1->setFont(FormFont());
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setGeometry(0, kPanelHeight, kClientWidth, kClientHeight - kPanelHeight);
    Memo1->AddLine("Memo1");

    Button5->OnClick = app_.Guard([this] { Button5Click(); });
    Button2->OnClick = app_.Guard([this] { Button2Click(); });
    ButtonWrite->OnClick = app_.Guard([this] { ButtonWriteClick(); });
    ButtonRead->OnClick = app_.Guard([this] { ButtonReadClick(); });
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel spans the width; the memo fills the client area below it.
    Panel3->setGeometry(0, 0, width(), kPanelHeight);
    Memo1->setGeometry(0, kPanelHeight, width(), std::max(0, height() - kPanelHeight));
}

// ---- creation, showing ------------------------------------------------------

void TForm1::FormShow()
{
    program_.ExeDir = app_.ExeDir();
    common::StartLog(program_.MemoDevice, *Memo1);
    ComPort1->LoadSettings(program_.ExeDir + kComPortFile);
    settingsLoaded_ = true;
    ComPort1->Open();
}

// ---- buttons and reception ----------------------------------------------------

std::optional<NetSettingsBlock> TForm1::EditsBlock(uint32_t mode)
{
    NetSettingsFill fill = FillNetSettingsBlock(mode, EditTexts());
    for (const std::string& line : fill.Refusals)
        Memo1->AddLine(line);
    return std::move(fill.Block);
}

void TForm1::SendNetSettings(const NetSettingsBlock& block)
{
    const auto data = block.Bytes();
    program_.Link.IpConfigSendCommand(kNetSettingsLetter, data.data(), static_cast<uint16_t>(data.size()));
}

void TForm1::ButtonReadClick()
{
    Memo1->Clear();
    if (const auto block = EditsBlock(NetSettingsBlock::ModeRead))
        SendNetSettings(*block);
}

void TForm1::ButtonWriteClick()
{
    Memo1->Clear();
    // A refused Write sends nothing and leaves Write as it was.
    const auto block = EditsBlock(NetSettingsBlock::ModeWrite);
    if (!block)
        return;
    // Enabled again only by the next reply 'a'.
    ButtonWrite->setEnabled(false);
    SendNetSettings(*block);
}

void TForm1::Button2Click() { Memo1->Clear(); }

void TForm1::Button5Click() { platform::ShowComPortDialog(*ComPort1, this); }

void TForm1::ComPort1RxChar(int Count)
{
    if (Count <= 0)
        return;
    std::vector<uint8_t> buf(static_cast<std::size_t>(Count));
    const std::size_t n = ComPort1->Read(buf.data(), buf.size());
    for (std::size_t i = 0; i < n; ++i)
        program_.Link.IpConfigRxByte(buf[i]);
}

// ---- close ------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closeDone_) {
        event->accept();
        return;
    }
    // The close runs after this event has been handled: while an event's
    // close is under way the toolkit swallows every further close request,
    // and a request made during the close's wait is to run the close again.
    event->ignore();
    QMetaObject::invokeMethod(this, [this] { RequestClose(); }, Qt::QueuedConnection);
}

void TForm1::RequestClose()
{
    if (closeDone_)
        return;
    bool canClose = true;
    if (!app_.Try([&] { FormCloseQuery(canClose); }) || !canClose)
        return;
    FormClose();
    // A close that ran inside this one has already let the window go.
    if (closeDone_)
        return;
    closeDone_ = true;
    close();
    emit Closed();
}

void TForm1::FormCloseQuery(bool& CanClose) { CanClose = true; }

void TForm1::FormClose()
{
    // Every step runs even when one before it failed, so the record file is
    // always closed and the window can always close; the failures are shown
    // together at the end.
    std::vector<std::string> failures;
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    };

    // For a second the window's messages are still handled: a reply that
    // arrives meanwhile is still shown.
    step([&] { program_.TimerW.WaitMs(1000); });
    if (settingsLoaded_)
        step([&] { ComPort1->StoreSettings(program_.ExeDir + kComPortFile); });
    step([&] { ZaznamFile.Close(); });

    if (!failures.empty()) {
        std::string text;
        for (const std::string& f : failures)
            text += (text.empty() ? "" : "\n") + f;
        app_.ShowError(text);
    }
}

// ---- host of the command link -------------------------------------------------

void TForm1::ComPortWrite(const uint8_t* data, std::size_t len) { ComPort1->Write(data, len); }

void TForm1::ShowNetSettingsTexts(const NetSettingsTexts& texts)
{
    EditIPS->SetText(texts.SelfIp);
    EditIPG->SetText(texts.GatewayIp);
    EditMask->SetText(texts.NetMask);
    EditIPP->SetText(texts.ServerIp);
    platform::TEdit* macs[] = {EditMac1, EditMac2, EditMac3, EditMac4, EditMac5, EditMac6};
    for (std::size_t i = 0; i < std::size(macs); ++i)
        macs[i]->SetText(texts.Mac[i]);
}

void TForm1::EnableWrite() { ButtonWrite->setEnabled(true); }

void TForm1::MemoAddLine(const std::string& line) { Memo1->AddLine(line); }

NetSettingsTexts TForm1::EditTexts() const
{
    NetSettingsTexts t;
    t.SelfIp = EditIPS->Text();
    t.GatewayIp = EditIPG->Text();
    t.NetMask = EditMask->Text();
    t.ServerIp = EditIPP->Text();
    const platform::TEdit* macs[] = {EditMac1, EditMac2, EditMac3, EditMac4, EditMac5, EditMac6};
    for (std::size_t i = 0; i < std::size(macs); ++i)
        t.Mac[i] = macs[i]->Text();
    return t;
}

} // namespace kelvoraip
