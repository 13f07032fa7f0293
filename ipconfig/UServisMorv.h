#pragma once
// The IP configuration window: ten edits for a device's network settings,
// Read and Write buttons that send command 'a', the serial port's settings,
// a Clear button and the memo with the communication log and the "Read OK"
// lines; the serial port and the record file; start-up from ComPort.ini and
// shutdown into it.
//
// Every handler runs on the GUI thread and goes through the application, so
// a failure shows in the error box and the program goes on.
#include <optional>
#include <string>

#include "ipconfig/IpConfigLink.h"
#include "ipconfig/IpConfigProgram.h"
#include "platform/Application.h"
#include "platform/ComPort.h"
#include "platform/Controls.h"
#include "platform/Memo.h"
#include "shared/ServisForm.h"

namespace kelvoraip {

class TForm1 : public common::ServisForm, public IpConfigLinkHost {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "IP config";
    static constexpr int kClientWidth = 471;
    static constexpr int kClientHeight = 538;
    static constexpr int kLeft = 514;
    static constexpr int kTop = 420;
    static constexpr int kPanelHeight = 385;
    static constexpr const char* kComPortFile = "/ComPort.ini";

    // Creates the window and its components; FormCreate runs at the end.
    TForm1(platform::Application& app, IpConfigProgram& program);
    ~TForm1() override;

    // ---- handlers ----
    void FormShow();
    void ButtonReadClick();
    void ButtonWriteClick();
    void Button2Click();
    void Button5Click();
    void ComPort1RxChar(int Count);
    void FormCloseQuery(bool& CanClose);
    void FormClose();

    // A request to close, as the window's close button makes it: the close
    // query, then the close, then the window goes.  A request made during
    // the close's wait runs the query and the close once more inside it.
    void RequestClose();
    // The window has gone; the program ends.
    bool CloseDone() const { return closeDone_; }

    // ---- IpConfigLinkHost ----
    void ComPortWrite(const uint8_t* data, std::size_t len) override;
    void ShowNetSettingsTexts(const NetSettingsTexts& texts) override;
    void EnableWrite() override;
    void MemoAddLine(const std::string& line) override;

    // The texts of the ten edits.
    NetSettingsTexts EditTexts() const;

    // ---- components ----
    platform::TPanel* Panel3;
    platform::TButton* Button5;
    platform::TButton* Button2;
    platform::TButton* ButtonWrite;
    platform::TEdit* EditIPS;
    platform::TLabel* Label1;
    platform::TEdit* EditIPG;
    platform::TLabel* Label2;
    platform::TEdit* EditMask;
    platform::TLabel* Label3;
    platform::TEdit* EditMac6;
    platform::TEdit* EditMac5;
    platform::TEdit* EditMac4;
    platform::TEdit* EditMac3;
    platform::TEdit* EditMac2;
    platform::TEdit* EditMac1;
    platform::TLabel* Label5;
    platform::TEdit* EditIPP;
    platform::TLabel* Label4;
    platform::TButton* ButtonRead;
    platform::TMemo* Memo1;
    platform::TComPort* ComPort1;

signals:
    // The close has run and the window is gone: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    // The block of the edits' texts, or none when an address edit holds no
    // address; then each such edit and its text have a line in the memo.
    std::optional<NetSettingsBlock> EditsBlock(uint32_t mode);
    void SendNetSettings(const NetSettingsBlock& block);

    platform::Application& app_;
    IpConfigProgram& program_;
    // The settings were loaded from ComPort.ini; only then does the close
    // store them, so a showing cut short before the load never replaces the
    // file with the design's settings.
    bool settingsLoaded_ = false;
    bool closeDone_ = false;
};

} // namespace kelvoraip
