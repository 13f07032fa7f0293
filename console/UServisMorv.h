#pragma once
// The console window: pages "Master", "Communication", "Chart" and the four
// slave pages; the communication page's buttons and settings and the log
// memo; the poll timer, the serial port and the record file; start-up from
// the settings files and shutdown into them.
//
// The window is the command link's host: the transport choice (CheckBoxUDP),
// the UDP destination (EditIP), the serial port's write and the memo.
//
// Every handler runs on the GUI thread and is bound through the application,
// so a failure shows in the error box and the program goes on.
#include <memory>
#include <string>

#include "console/Lamps.h"
#include "console/Program.h"
#include "console/ReplyHandlers.h"
#include "console/StatusPages.h"
#include "console/StatusView.h"
#include "console/prik_232.h"
#include "platform/Application.h"
#include "platform/ComPort.h"
#include "platform/ComponentList.h"
#include "platform/Controls.h"
#include "platform/IniFile.h"
#include "platform/Memo.h"
#include "platform/PageControl.h"
#include "platform/SpinEdit.h"
#include "platform/Timer.h"
#include "shared/ServisForm.h"

namespace kelvora {

class TForm1 : public common::ServisForm, public CommandLinkHost {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "TARNEX  v2.1";
    static constexpr int kClientWidth = 1012;
    static constexpr int kClientHeight = 619;
    // The UDP destination until the user sets one: a loopback address, so
    // nothing leaves the machine.  The polls to it come back to the console's
    // own socket (port 1501 is bound on every local address, and all of
    // 127.0.0.0/8 is local).  They are not taken for replies because the UDP
    // link drops every datagram its own socket sent; the address alone would
    // not tell, since a poll to 127.0.0.1 comes back from the peer's address.
    static constexpr const char* kDefaultIP = "127.0.0.2";
    static constexpr const char* kGeneral = "General";
    static constexpr const char* kSettingsFile = "/VZ2.ini";
    static constexpr const char* kComPortFile = "/ComPort.ini";
    // The index asked for by the hidden "Get events" button.
    static constexpr uint16_t kGetEventsIndex = 150;

    // Creates the window and its components (FormCreate runs at the end).
    TForm1(platform::Application& app, Program& program);
    ~TForm1() override;

    // ---- handlers ----
    void FormShow();
    void Timer1Timer();
    void ComPort1RxChar(int Count);
    void Button1Click();
    void ButtonStopClick();
    void Button2Click();
    void Button5Click();
    void ButtonSetTimeClick();
    void ButtonSetSlaveClick();
    void ButtonVerseClick();
    void Button7Click();
    void Button8Click();
    void CheckBoxUDPClick();
    void SpinEditAdrChange();
    void SpinEditRefreshChange();
    void FormCloseQuery(bool& CanClose);
    void FormClose();

    // ---- CommandLinkHost ----
    bool UdpChecked() override;
    std::string EditIPText() override;
    void ComPortWrite(const uint8_t* data, std::size_t len) override;
    void UdpSend(const std::string& portText, const std::string& hostText, const uint8_t* data,
                 std::size_t len) override;
    void MemoAddLine(const std::string& line) override;

    // ---- unit state ----
    // The settings object: from the showing's third step to the close's eighth.
    platform::IniFile* IniFile() const { return iniFile_.get(); }
    const std::string& ExeDir() const { return exeDir_; }
    bool PollBusy = false;
    // From the start of the close to its end.
    bool Closing() const { return closing_; }

    // ---- components, in creation order in Components ----
    platform::ComponentList Components;
    platform::TPageControl* PageControl1;
    platform::TTabSheet* Master;
    platform::TTabSheet* TabSheet2;
    platform::TTabSheet* TabSheet3;
    platform::TTabSheet* TabSheetSl1;
    platform::TTabSheet* TabSheetSl2;
    platform::TTabSheet* TabSheetSl3;
    platform::TTabSheet* TabSheetSl4;
    platform::TPanel* Panel1;
    platform::TButton* Button1;
    platform::TButton* ButtonStop;
    platform::TButton* Button2;
    platform::TLabel* LabelAdr;
    platform::TSpinEdit* SpinEditAdr;
    platform::TButton* Button5;
    platform::TButton* ButtonSetTime;
    platform::TButton* Button8;
    platform::TButton* ButtonVerse;
    platform::TLabel* LabelRefresh;
    platform::TSpinEdit* SpinEditRefresh;
    platform::TLabel* LabelIP;
    platform::TEdit* EditIP;
    platform::TButton* Button7;
    platform::TButton* ButtonSetSlave;
    platform::TSpinEdit* SpinEditSlave;
    platform::TCheckBox* CheckBoxUDP;
    platform::TMemo* Memo1;
    platform::TTimer* Timer1;
    platform::TComPort* ComPort1;
    // The displays of the pages "Master", "Chart" and "Slave 1" to "Slave4",
    // and the lamps on them with the lamp timer TimerLed.
    StatusPages& Pages() const { return *statusPages_; }
    Lamps& LampSet() const { return *lamps_; }

signals:
    // The close has run and the window is closing: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    template <class T>
    T* Own(T* component)
    {
        Components.Add(component);
        return component;
    }
    void CreatePages();
    void CreateCommunicationPage();
    void CreateStatusPages();
    void SendNoData(uint8_t cmd);

    platform::Application& app_;
    Program& program_;
    std::unique_ptr<platform::IniFile> iniFile_;
    std::string exeDir_;
    std::unique_ptr<StatusPages> statusPages_;
    std::unique_ptr<Lamps> lamps_;
    std::unique_ptr<PanelReplyHandlers> replyHandlers_;
    bool closing_ = false;
    // The showing's last step that ran to its end (0: none).  The close
    // stores only what the showing has read, so a showing cut short never
    // overwrites stored settings with the design's values.
    int showStepsDone_ = 0;
};

} // namespace kelvora
