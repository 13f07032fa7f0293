#pragma once
// The IP configuration tool's units, created by main before the window and
// alive to the end: the stopwatch with its wait (GlobalTimer), the
// communication log device, the sockets library's address conversions, the
// command link, and the window unit's program folder.
#include <string>

#include "ipconfig/IpConfigLink.h"
#include "platform/Clock.h"
#include "platform/WinSock.h"
#include "shared/CRTmemo.h"
#include "shared/TimerW.h"

namespace kelvoraip {

class IpConfigProgram {
public:
    explicit IpConfigProgram(platform::Clock& clock, common::WaitPump pump = common::DefaultWaitPump())
        : Clock(clock), TimerW(clock, std::move(pump))
    {
    }
    IpConfigProgram(const IpConfigProgram&) = delete;
    IpConfigProgram& operator=(const IpConfigProgram&) = delete;

    // The window unit's end, after the window is gone: the program folder
    // is forgotten.
    void IpConfigFormUnitFinalization() { ExeDir.clear(); }

    platform::Clock& Clock;
    common::TimerUnit TimerW;
    common::MemoTextDevice MemoDevice;
    platform::WinSock WinSock;
    IpConfigLink Link{WinSock};
    // The folder of the program's own file, without a trailing '/'; set
    // when the window is shown.  The base of the path of ComPort.ini.
    std::string ExeDir;
};

} // namespace kelvoraip
