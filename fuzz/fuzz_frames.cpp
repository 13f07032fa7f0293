// The fuzzer's bytes wrapped into correctly stuffed reply frames with a
// correct sum, so every byte reaches the console's reply handlers behind the
// test: the status steps, the registry on a settings file, the event line,
// the read position and the version text.
//
// Input: a sequence of records, each one length byte n followed by n body
// bytes (address, letter, data); a length byte of 0 takes the next two bytes
// as a 16-bit little-endian length, for bodies up to the buffer's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/panel_handlers.h"
#include "fuzz/reply_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::PanelHandlers panel("fuzz-frames");
    kelvora::CommandLink& link = panel.link;

    fuzzsupport::Records records(data, size, common::kRxBufSize - 1);
    const uint8_t* begin = nullptr;
    size_t n = 0;
    while (records.Next(begin, n)) {
        for (uint8_t b : fuzzsupport::ReplyFrame({begin, begin + n}))
            link.RxByte(b);
        if (link.RxState != kelvora::TRxState::rsIdle || link.RxCount != n + 1)
            __builtin_trap();
        if (!panel.RegistryConsistent())
            __builtin_trap();
    }
    return 0;
}
