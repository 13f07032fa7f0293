#pragma once
// The console's units, created at program start in the order they start and
// ended after the window in the order they end.
//
// Start, in this order: the stopwatch (GlobalTimer); the sockets library; the
// data report, then the event report, each opened with its stamped start line;
// the command link with no current panel.  The reports are thus open before
// any reply can arrive.
//
// End (Finalize, after the window and its serial port are gone): the UDP
// link's worker released (its reception ended with the window's close), then
// the event report's stamped end line and close, then the data report's.
#include <functional>
#include <memory>
#include <string>

#include "console/Registry.h"
#include "console/ReplyHandlers.h"
#include "console/URepData.h"
#include "console/URepUdal.h"
#include "console/UUdp.h"
#include "console/prik_232.h"
#include "platform/Clock.h"
#include "shared/CRTmemo.h"
#include "shared/TimerW.h"

namespace kelvora {

// The command link is created before the window that serves as its host; the
// relay stands between them and forwards to the window while one is attached.
// Without a window a send fails and a memo line is dropped.
class LinkHostRelay : public CommandLinkHost {
public:
    void Attach(CommandLinkHost* host) { host_ = host; }
    CommandLinkHost* Attached() const { return host_; }

    bool UdpChecked() override;
    std::string EditIPText() override;
    void ComPortWrite(const uint8_t* data, std::size_t len) override;
    void UdpSend(const std::string& portText, const std::string& hostText, const uint8_t* data,
                 std::size_t len) override;
    void MemoAddLine(const std::string& line) override;

private:
    CommandLinkHost* host_ = nullptr;
};

class Program {
public:
    // programDir: the folder of the reports.  startSockets: the sockets
    // library's start at its place in the order; a failure it raises ends the
    // start (the constructor raises) before any window exists.  sockets: the
    // library the UDP link runs on (it must outlive the program object);
    // without one there is no UDP link and a UDP send fails.
    Program(platform::Clock& clock, const std::string& programDir, std::function<void()> startSockets = {},
            common::WaitPump pump = common::DefaultWaitPump(), platform::WinSock* sockets = nullptr,
            UdpLinkSettings udp = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The end lines, event report first; runs once (the destructor runs it
    // when main did not).
    void Finalize();
    bool Finalized() const { return finalized_; }

    platform::Clock& Clock;
    common::TimerUnit TimerW;
    URepData RepData;
    URepUdal RepUdal;
    DailyReplyReports Reports{RepUdal, RepData};
    common::MemoTextDevice MemoDevice;
    LinkHostRelay LinkHost;
    CommandLink Link{LinkHost};
    Registry PanelRegistry{Link};
    // Unit UUdp; nil without a sockets library.
    std::unique_ptr<UUdp> UdpLink;

private:
    bool finalized_ = false;
};

} // namespace kelvora
