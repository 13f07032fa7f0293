// The IP configuration window offscreen: its layout, the start-up, Read and
// Write over a pseudo-terminal answered by a small device, the receive event,
// the port's settings dialog and the close.  The program folder is a
// temporary folder, the error box a recorder.
#include "ipconfig/UServisMorv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <termios.h>

#include "platform/IniFile.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/AwaitShowing.h"
#include "tests/support/NetDevice.h"
#include "tests/support/ShowingBoxes.h"
#include "tests/support/TempFolder.h"

using kelvoraip::IpConfigProgram;
using kelvoraip::TForm1;
using testsupport::Bytes;
using testsupport::NetDevice;

namespace {

// Each test gets its own temporary folder as the program folder and a fresh device on a
// pseudo-terminal. AppFirst is a base, so it is built before the members and the QApplication
// exists before any widget.
struct IpConfigWindow : ::testing::Test, qttest::AppFirst, testsupport::TempFolder {
    NetDevice device;
    // The form is built on this object. SetUp gives it a title and a folder, and the error boxes
    // go to the recorder below.
    platform::Application app;
    // The text of each error box, in order. Tests count these to check how many failures the
    // window reported.
    std::vector<std::string> boxes;
    std::unique_ptr<IpConfigProgram> program;
    // Built by Create on *program, so it must not outlive the program.
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        app.SetTitle("Tarnex");
        app.SetExeDir(Dir());
        // Every box must carry the title set above as its caption. Only the text is kept.
        app.SetErrorBox([this](const std::string& caption, const std::string& text) {
            EXPECT_EQ(caption, "Tarnex");
            boxes.push_back(text);
        });
        // The device's settings: 10.0.0.7 / 10.0.0.1 / 255.255.0.0 / 10.0.0.2, MAC 1A 2B 3C 4D 5E 6F.
        const uint8_t s[] = {10, 0, 0, 7, 10, 0, 0, 1, 255, 255, 0, 0, 10, 0, 0, 2, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F};
        // The 22 bytes go into device.Settings from index 4 on. Read then shows them, with the MAC
        // bytes reversed on screen: EditMac6 reads "6F" and EditMac1 reads "1A".
        std::copy(std::begin(s), std::end(s), device.Settings.begin() + 4);
    }
    void TearDown() override
    {
        // Resets the form before the program it was built on.
        form.reset();
        program.reset();
    }

    // Only Port is given, so every other port setting keeps its default. The close then stores
    // them all, for example BaudRate=115200.
    void UseDevice() { WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + device.Path() + "\r\n"); }
    void Create()
    {
        // Builds the program and the window without showing it, so the showing's work (log start,
        // settings load, port open) has not run yet.
        program = std::make_unique<IpConfigProgram>(platform::SystemClock());
        form = std::make_unique<TForm1>(app, *program);
    }
    // Shows the window and runs the message loop until its showing has run.
    void Show()
    {
        // Creates only when no form exists. A test can Create and inspect first, or reset both
        // pointers and Show again to get a new window.
        if (!form)
            Create();
        ASSERT_TRUE(testsupport::ShowAndAwaitShowing(*form));
    }
    std::vector<std::string> MemoLines() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < form->Memo1->LineCount(); ++i)
            lines.push_back(form->Memo1->Line(i));
        return lines;
    }
    // The ten edits, left to right as shown.
    std::vector<std::string> Edits() const
    {
        // The MAC edits are listed from EditMac6 to EditMac1 because EditMac6 stands leftmost, at
        // x = 48.
        return {form->EditIPS->Text(),  form->EditIPG->Text(),  form->EditMask->Text(), form->EditIPP->Text(),
                form->EditMac6->Text(), form->EditMac5->Text(), form->EditMac4->Text(), form->EditMac3->Text(),
                form->EditMac2->Text(), form->EditMac1->Text()};
    }
    // Polls the event loop until the device has recorded at least n commands, or RunUntil's 5000
    // ms default deadline passes.
    bool WaitCommands(std::size_t n) { return qttest::RunUntil([&] { return device.Commands.size() >= n; }); }
    bool WaitReadOk()
    {
        // The LineCount check comes first so that back() is never taken on an empty list of lines.
        return qttest::RunUntil([&] { return form->Memo1->LineCount() > 0 && MemoLines().back() == "Read OK"; });
    }
    // A close as the window's close button asks for it; true when the window
    // has gone before the deadline.
    bool CloseAndWait(int deadlineMs = 4000)
    {
        // close() returns at once; the window goes later, so CloseDone is polled. The 4000 ms
        // default leaves room for the close's wait of at least one second.
        form->close();
        return qttest::RunUntil([&] { return form->CloseDone(); }, deadlineMs);
    }
};

// The edits' design texts in Edits() order. Tests compare against them to show that nothing
// changed the edits.
const std::vector<std::string> kDesignTexts = {"192.168.001.101", "192.168.001.001", "255.255.255.000",
                                               "192.168.001.002", "06", "05", "04", "03", "02", "01"};

// ---- the window as designed ---------------------------------------------------

struct ControlRow {
    // The objectName searched for under Panel3.
    const char* name;
    const char* text;
    // Geometry relative to Panel3, as geometry() gives it.
    QRect place;
    bool enabled;
};

// Checks the window as it is built, before any showing, so nothing read from ComPort.ini or the
// device has changed it yet.
TEST_F(IpConfigWindow, ControlsAsDesigned)
{
    Create();
    EXPECT_EQ(form->windowTitle().toStdString(), "IP config");
    EXPECT_EQ(form->size(), QSize(471, 538));
    EXPECT_EQ(form->pos(), QPoint(514, 420));
    EXPECT_EQ(form->Panel3->geometry(), QRect(0, 0, 471, 385));
    EXPECT_EQ(form->Memo1->geometry(), QRect(0, 385, 471, 153));
    EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->Memo1->font().pixelSize(), 13);
    // The memo still holds its design text, since the showing adds the log lines.
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Memo1"}));

    // In tab order.
    const ControlRow rows[] = {
        {"Button5", "Com seting", {312, 17, 104, 25}, true},
        {"Button2", "Clear", {12, 354, 75, 25}, true},
        {"ButtonWrite", "Write", {312, 72, 104, 25}, false},
        {"EditIPS", "192.168.001.101", {48, 75, 121, 24}, true},
        {"EditIPG", "192.168.001.001", {48, 120, 121, 24}, true},
        {"EditMask", "255.255.255.000", {48, 168, 121, 24}, true},
        {"EditMac6", "06", {48, 272, 25, 24}, true},
        {"EditMac5", "05", {79, 272, 25, 24}, true},
        {"EditMac4", "04", {110, 272, 25, 24}, true},
        {"EditMac3", "03", {141, 272, 25, 24}, true},
        {"EditMac2", "02", {172, 272, 25, 24}, true},
        {"EditMac1", "01", {203, 272, 25, 24}, true},
        {"EditIPP", "192.168.001.002", {48, 216, 121, 24}, true},
        {"ButtonRead", "Read", {312, 120, 104, 25}, true},
    };
    std::vector<QWidget*> order;
    for (const auto& r : rows) {
        // findChild searches recursively, so a control nested inside Panel3 is still found by its
        // name.
        auto* w = form->Panel3->findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr) << r.name;
        order.push_back(w);
        EXPECT_EQ(w->geometry(), r.place) << r.name;
        EXPECT_EQ(w->isEnabled(), r.enabled) << r.name;
        // Buttons and edits both expose a "text" property, so one check covers every row.
        EXPECT_EQ(w->property("text").toString().toStdString(), r.text) << r.name;
    }
    for (auto* mac : {form->EditMac1, form->EditMac2, form->EditMac3, form->EditMac4, form->EditMac5, form->EditMac6})
        EXPECT_EQ(mac->maxLength(), 2);
    // Each control's next in the focus chain, labels passed over, is the next row.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        // Labels take no tab focus and are passed over, so two controls with a label between them
        // still count as neighbours.
        while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << rows[i].name;
    }
    const std::pair<platform::TLabel*, QPoint> labels[] = {{form->Label1, {184, 78}},
                                                           {form->Label2, {184, 123}},
                                                           {form->Label3, {184, 171}},
                                                           {form->Label4, {184, 219}},
                                                           {form->Label5, {249, 275}}};
    const char* captions[] = {"Self IP ", "Gateway IP", "Mask", "Server IP(not used)", "MAC address"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(labels[i].first->Caption(), captions[i]);
        EXPECT_EQ(labels[i].first->pos(), labels[i].second) << captions[i];
    }
    EXPECT_EQ(form->ComPort1->objectName(), "ComPort1");
    // Before ComPort.ini is loaded the port has default settings.
    EXPECT_EQ(form->ComPort1->Settings(), platform::ComSettings{});
}

// ---- start-up -------------------------------------------------------------------

TEST_F(IpConfigWindow, StartsTheLogAndOpensThePortFromComPortIni)
{
    // Section and key names are in lower case here; the checks below still expect the port opened
    // at 9600.
    WriteFile("ComPort.ini", "[comport1]\r\nport=" + device.Path() + "\r\nBaudRate=9600\r\n");
    Show();
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Memo1", "Start Komunikace", std::string(39, '-')}));
    EXPECT_TRUE(form->ComPort1->Connected());
    EXPECT_EQ(form->ComPort1->Settings().Baud, platform::BaudRate::Baud9600);
    // Loaded before the open: the line runs at 9600.
    termios t{};
    // Reads the speed actually set on the pseudo-terminal line, not the form's copy of the
    // settings.
    ASSERT_EQ(::tcgetattr(device.SlaveFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B9600);
    EXPECT_EQ(program->ExeDir, Dir());
    EXPECT_TRUE(form->ZaznamFile.IsOpen());
    // The record file is open and empty after start.
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");
    // Finalization clears ExeDir, as the next check shows.
    program->IpConfigFormUnitFinalization();
    EXPECT_EQ(program->ExeDir, "");
}

TEST_F(IpConfigWindow, NoPortAtStartOneBoxThenEveryCommandFailsInItsWrite)
{
    Show();  // COM5 is no device here
    // Exactly one box, from the failed open. The showing still finishes and the window stays
    // visible.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("COM5"), std::string::npos) << boxes[0];
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ComPort1->Connected());
    EXPECT_EQ(Edits(), kDesignTexts);

    // A Read on a closed port reports a second box. The memo was emptied before the send, so it
    // ends empty.
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(form->Memo1->LineCount(), 0);  // emptied before the send
    // No reply can enable Write here, so the test enables it directly and adds a line, which makes
    // the emptying visible.
    form->EnableWrite();
    form->Memo1->AddLine("x");
    QTest::mouseClick(form->ButtonWrite, Qt::LeftButton);
    EXPECT_EQ(boxes.size(), 3u);
    // A failed Write leaves Write disabled.
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    EXPECT_EQ(form->Memo1->LineCount(), 0);
}

TEST_F(IpConfigWindow, TheShowingsErrorBoxComesOverAPaintedWindow)
{
    Create();  // COM5 is no device here
    const std::vector<testsupport::BoxSeen> seen = testsupport::ShowAndRecordBoxes(*form, app);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.find("COM5"), std::string::npos) << seen[0].text;
    // paintsBefore above zero means the window had painted before the box came.
    EXPECT_GT(seen[0].paintsBefore, 0);
    // The log started and the settings were loaded before the port's open.
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Memo1", "Start Komunikace", std::string(39, '-')}));
    EXPECT_EQ(program->ExeDir, Dir());
}

// The close comes before the queued showing ran. ShowingDone stays false, the memo keeps only its
// design text, no ini is stored and no box appears.
TEST_F(IpConfigWindow, ACloseBeforeTheShowingRanDropsTheShowing)
{
    Create();  // COM5 is no device here: a showing would show a box
    form->show();
    ASSERT_TRUE(CloseAndWait());
    // Gives a showing that had not been dropped 100 ms to run and show its box.
    qttest::RunFor(100);
    EXPECT_FALSE(form->ShowingDone());
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Memo1"}));
    // The tests compare with "<missing>" where no file should exist.
    EXPECT_EQ(ReadFile("ComPort.ini"), "<missing>");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(IpConfigWindow, RecordFileThatCannotBeOpenedIsShownOnceAndLeftAlone)
{
    // Opening the record file at creation positions it after the whole records. Dropping the form
    // leaves the file at its 170 bytes.
    WriteFile("Zaznam.BIN", std::string(170, 'x'));  // two whole records and a part
    Create();
    EXPECT_EQ(form->ZaznamFile.Position(), 2u);
    form.reset();
    EXPECT_EQ(ReadFile("Zaznam.BIN").size(), 170u);

    // With a folder in its place the record file cannot open. That gives exactly one box, yet
    // Read, the close and the ini store all still work with no further box.
    ASSERT_TRUE(ReplaceByFolder("Zaznam.BIN"));
    UseDevice();
    Show();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    EXPECT_TRUE(form->ComPort1->Connected());
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());
    ASSERT_TRUE(CloseAndWait());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(ReadFile("ComPort.ini"), "<missing>");
}

// ---- Read, Write, Clear -----------------------------------------------------------

TEST_F(IpConfigWindow, ReadShowsTheDeviceSettingsAndEnablesWrite)
{
    UseDevice();
    Show();
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());
    // One Read sends one command.
    ASSERT_EQ(device.Commands.size(), 1u);
    const Bytes read = {0xAA, 0x01, 0x30, 0x61, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01,
                        0x65, 0xC0, 0xA8, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8,
                        0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x46, 0xAA, 0x02};
    // The whole frame as the device received it from the pseudo-terminal.
    EXPECT_EQ(device.Commands[0].wire, read);
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Read OK"}));
    EXPECT_EQ(Edits(), (std::vector<std::string>{"10.0.0.7", "10.0.0.1", "255.255.0.0", "10.0.0.2", "6F", "5E",
                                                 "4D", "3C", "2B", "1A"}));
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    EXPECT_TRUE(boxes.empty());
    // The picture is saved in the build folder for viewing.
    EXPECT_TRUE(form->grab().save(QStringLiteral(KELVORA_BINARY_DIR "/ipconfig-read.png")));
}

TEST_F(IpConfigWindow, WriteSendsTheEditsAndIsDisabledUntilTheNextReply)
{
    UseDevice();
    Show();
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());

    // Groups are parsed as decimal: "010" is 10, not 8.
    form->EditIPS->SetText("10.0.010.9");  // leading zeros are decimal: 10
    form->EditMac6->SetText("aB");
    form->EditMac1->SetText("G5");
    // The device still records commands but sends no reply.
    device.Answering = false;
    QTest::mouseClick(form->ButtonWrite, Qt::LeftButton);
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    // The memo is emptied as the Write is sent.
    EXPECT_EQ(form->Memo1->LineCount(), 0);
    ASSERT_TRUE(WaitCommands(2));
    const auto& data = device.Commands[1].data;
    ASSERT_EQ(data.size(), 26u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), (Bytes{1, 0, 0, 0, 10, 0, 10, 9}));
    // "G5" is not hex and becomes 0. "aB" is read regardless of case as 0xAB. EditMac1 goes at
    // index 20 and EditMac6 at 25.
    EXPECT_EQ(data[20], 0x00);  // EditMac1 "G5"
    EXPECT_EQ(data[25], 0xAB);  // EditMac6 "aB"
    // No answer: Write stays disabled, Read still works.
    qttest::RunFor(100);
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    EXPECT_TRUE(form->ButtonRead->isEnabled());

    // With replies back on, a Read reply enables Write again.
    device.Answering = true;
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    EXPECT_EQ(form->EditIPS->Text(), "10.0.0.7");  // the reply overwrote what was typed
    form->EditIPS->SetText("10.0.010.9");
    form->EditMac6->SetText("aB");
    form->EditMac1->SetText("G5");
    QTest::mouseClick(form->ButtonWrite, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());
    // The device took the written settings and reports them back.
    EXPECT_EQ(form->EditIPS->Text(), "10.0.10.9");
    EXPECT_EQ(form->EditMac6->Text(), "AB");
    EXPECT_EQ(form->EditMac1->Text(), "00");
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(IpConfigWindow, AnEditThatHoldsNoAddressSendsNothingAndSaysSo)
{
    UseDevice();
    Show();
    // 300 exceeds 255, so Read sends nothing. The memo names the edit's label and quotes its text,
    // and Write stays disabled.
    form->EditIPG->SetText("192.168.001.300");
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Gateway IP \"192.168.001.300\" is not an address"}));
    EXPECT_FALSE(form->ButtonWrite->isEnabled());

    form->EditIPG->SetText("192.168.001.001");
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());
    ASSERT_TRUE(form->ButtonWrite->isEnabled());

    // A refused Write leaves Write enabled.
    form->EditIPS->SetText("10.0.0.8 x");
    form->EditIPP->SetText("");
    QTest::mouseClick(form->ButtonWrite, Qt::LeftButton);
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Self IP \"10.0.0.8 x\" is not an address",
                                                     "Server IP \"\" is not an address"}));
    // A refused Write leaves Write as it was, unlike a Write that was sent.
    EXPECT_TRUE(form->ButtonWrite->isEnabled());

    // A Read behind both: the line has carried the two Reads alone.
    form->EditIPS->SetText("10.0.0.8");
    form->EditIPP->SetText("10.0.0.2");
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    ASSERT_TRUE(WaitReadOk());
    // Two commands only: the refused Read and the refused Write sent nothing.
    ASSERT_EQ(device.Commands.size(), 2u);
    EXPECT_EQ(Bytes(device.Commands[0].data.begin(), device.Commands[0].data.begin() + 12),
              (Bytes{0, 0, 0, 0, 0xC0, 0xA8, 0x01, 0x65, 0xC0, 0xA8, 0x01, 0x01}));
    EXPECT_EQ(Bytes(device.Commands[1].data.begin(), device.Commands[1].data.begin() + 8),
              (Bytes{0, 0, 0, 0, 10, 0, 0, 8}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(IpConfigWindow, AnUnaskedReplyIsShownAndOtherRepliesAreNot)
{
    UseDevice();
    Show();
    Bytes other = device.ReplyBody();
    // Changing byte 1 makes a reply of another kind, which the window does not show.
    other[1] = 'A';
    device.Reply(other);
    // A frame with a wrong sum is ignored.
    device.Send(testsupport::FrameReply(device.ReplyBody(), 0x55));  // wrong sum
    qttest::RunFor(150);
    EXPECT_EQ(Edits(), kDesignTexts);
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    // Three lines: "Memo1", "Start Komunikace" and the dashes. No "Read OK" was added.
    EXPECT_EQ(form->Memo1->LineCount(), 3);

    // A right reply nobody asked for still fills the edits.
    device.Reply(device.ReplyBody());
    ASSERT_TRUE(WaitReadOk());
    EXPECT_EQ(form->EditIPS->Text(), "10.0.0.7");
}

TEST_F(IpConfigWindow, ClearEmptiesTheMemoAndNothingElse)
{
    UseDevice();
    Show();
    form->EnableWrite();
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(form->Memo1->LineCount(), 0);
    EXPECT_EQ(Edits(), kDesignTexts);
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    // Clear sends nothing to the device.
    EXPECT_TRUE(device.Commands.empty());
}

TEST_F(IpConfigWindow, TheReceiveEventFeedsExactlyTheBytesRead)
{
    UseDevice();
    Show();
    // The handler asks for four bytes more than arrived. After 6 frame bytes the link's RxCount
    // stands at 4 in state rsData, so only the bytes actually read were fed. The rest of the frame
    // completes the reply.
    form->ComPort1->OnRxChar = [this](int count) { form->ComPort1RxChar(count + 4); };
    const Bytes frame = testsupport::FrameReply(device.ReplyBody());
    device.Send(Bytes(frame.begin(), frame.begin() + 6));
    ASSERT_TRUE(qttest::RunUntil([&] { return program->Link.RxCount >= 4; }));
    // Gives the event 50 ms to show that RxCount does not grow any further.
    qttest::RunFor(50);
    EXPECT_EQ(program->Link.RxCount, 4);
    EXPECT_EQ(program->Link.RxState, kelvoraip::TRxState::rsData);
    device.Send(Bytes(frame.begin() + 6, frame.end()));
    ASSERT_TRUE(WaitReadOk());
}

TEST_F(IpConfigWindow, SettingsConfirmedInTheDialogAreStoredAtTheCloseAndLoadedNextTime)
{
    UseDevice();
    Show();
    bool seen = false;
    // The click below blocks in the dialog's modal loop, and this timer fires inside it. It picks
    // 19200 and confirms with OK.
    QTimer::singleShot(50, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = true;
        auto* baud = d->findChild<QComboBox*>(QStringLiteral("BaudRateCombo"));
        ASSERT_NE(baud, nullptr);
        baud->setCurrentIndex(baud->findText(QStringLiteral("19200")));
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    // seen is set only if the dialog was open during the click.
    EXPECT_TRUE(seen);
    EXPECT_EQ(form->ComPort1->Settings().Baud, platform::BaudRate::Baud19200);
    EXPECT_TRUE(form->ComPort1->Connected());
    ASSERT_TRUE(CloseAndWait());
    // The close stores every setting in this order under [ComPort1].
    EXPECT_EQ(ReadFile("ComPort.ini"), "[ComPort1]\r\nPort=" + device.Path() +
                                           "\r\nBaudRate=19200\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\n"
                                           "FlowControl=None\r\n");
    // A new program and form load the stored file, and the line then runs at 19200.
    form.reset();
    program.reset();
    Show();
    EXPECT_EQ(form->ComPort1->Settings().Baud, platform::BaudRate::Baud19200);
    termios t{};
    ASSERT_EQ(::tcgetattr(device.SlaveFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B19200);
    EXPECT_TRUE(boxes.empty());
}

// ---- close ----------------------------------------------------------------------

TEST_F(IpConfigWindow, StartAndCloseStoresComPortIniAndLeavesTheRecordFileEmpty)
{
    // The comment line before the section survives the store.
    WriteFile("ComPort.ini", "; the device\r\n[ComPort1]\r\nPort=" + device.Path() + "\r\n");
    Show();
    QElapsedTimer t;
    t.start();
    form->close();
    EXPECT_TRUE(form->isVisible());  // the close runs once this request has been handled
    ASSERT_TRUE(qttest::RunUntil([&] { return form->CloseDone(); }));
    // The close waits at least 1000 ms before the window goes.
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    EXPECT_EQ(ReadFile("ComPort.ini"), "; the device\r\n[ComPort1]\r\nPort=" + device.Path() +
                                           "\r\nBaudRate=115200\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\n"
                                           "FlowControl=None\r\n");
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(IpConfigWindow, AReplyDuringTheCloseWaitIsStillShown)
{
    UseDevice();
    Show();
    bool closed = false;
    // Closed marks the point where the window has let go.
    QObject::connect(form.get(), &TForm1::Closed, [&] { closed = true; });
    QTest::mouseClick(form->ButtonRead, Qt::LeftButton);
    // RequestClose runs the whole close, wait included, before it returns. The device's reply to
    // the Read just sent arrives during that wait and is still shown.
    form->RequestClose();  // the device answers inside the wait
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"Read OK"}));
    EXPECT_EQ(form->EditIPS->Text(), "10.0.0.7");
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
}

TEST_F(IpConfigWindow, ASecondCloseDuringTheWaitRunsTheCloseOnceMoreInsideTheFirst)
{
    UseDevice();
    Show();
    int closedSignals = 0;
    // Once the inner close has let the window go, ComPort.ini is removed:
    // the outer close's store writes it again.
    QObject::connect(form.get(), &TForm1::Closed, [&] {
        ++closedSignals;
        QFile::remove(QString::fromStdString(Path("ComPort.ini")));
    });
    // The second close arrives 200 ms into the first close's wait.
    QTimer::singleShot(200, [&] { form->close(); });
    QElapsedTimer t;
    t.start();
    form->RequestClose();
    const qint64 took = t.elapsed();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_TRUE(form->CloseDone());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    EXPECT_NE(ReadFile("ComPort.ini").find("Port=" + device.Path()), std::string::npos);
    // The inner wait restarted the stopwatch: the outer one ended with it.
    EXPECT_GE(took, 1200);
    EXPECT_LT(took, 1900);
    EXPECT_TRUE(boxes.empty());
    // The window has gone: a further request changes nothing.
    form->RequestClose();
    EXPECT_EQ(closedSignals, 1);
}

TEST_F(IpConfigWindow, AStoreThatFailsIsShownAndTheWindowStillCloses)
{
    UseDevice();
    Show();
    // With a folder in its place ComPort.ini cannot be stored. That gives one box naming the file,
    // and the close still completes.
    ASSERT_TRUE(ReplaceByFolder("ComPort.ini"));
    ASSERT_TRUE(CloseAndWait());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ComPort.ini"), std::string::npos) << boxes[0];
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
}

TEST_F(IpConfigWindow, ACloseBeforeTheShowingStoresNothing)
{
    Create();
    // A close requested before any showing finishes at once. It stores no ini, and the record file
    // opened at creation is closed.
    form->RequestClose();
    EXPECT_TRUE(form->CloseDone());
    EXPECT_EQ(ReadFile("ComPort.ini"), "<missing>");
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    EXPECT_TRUE(boxes.empty());
}

} // namespace
