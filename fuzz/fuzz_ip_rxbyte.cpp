// Raw received bytes into the IP configuration tool's receive state machine,
// with a window stand-in that checks every reply shown.
#include <cstddef>
#include <cstdint>

#include "fuzz/ip_config_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::WinSock ws;
    kelvoraip::IpConfigLink link(ws);
    fuzzsupport::CheckingIpHost host(link);
    link.SetHost(&host);
    for (size_t i = 0; i < size; ++i) {
        link.IpConfigRxByte(data[i]);
        if (link.RxState == kelvoraip::TRxState::rsEnd || link.RxCount > common::kRxBufSize)
            __builtin_trap();
    }
    return 0;
}
