// The fuzzer's bytes wrapped into correctly stuffed reply frames with a
// correct sum, so every byte reaches the console's reply handlers behind the
// test: the status steps, the registry on a settings file, the event line,
// the read position and the version text.
//
// Input: a sequence of records, each one length byte n followed by n body
// bytes (address, letter, data); a length byte of 0 takes the next two bytes
// as a 16-bit little-endian length, for bodies up to the buffer's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/panel_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::SettingsPath("fuzz_frames");
    fuzzsupport::PanelHandlers panel(path);
    kelvora::CommandLink& link = panel.link;

    std::vector<uint8_t> frame;
    size_t i = 0;
    while (i < size) {
        size_t n = data[i++];
        if (n == 0 && i + 2 <= size) {
            n = std::min<size_t>(data[i] | (data[i + 1] << 8), common::kRxBufSize - 1);
            i += 2;
        }
        n = std::min(n, size - i);
        frame.assign({0xAA, 0x03});
        uint8_t sum = 0;
        for (size_t k = 0; k <= n; ++k) {
            const uint8_t b = k < n ? data[i + k] : sum;
            frame.push_back(b);
            if (b == 0xAA)
                frame.push_back(b);
            sum = static_cast<uint8_t>(sum + b);
        }
        frame.push_back(0xAA);
        frame.push_back(0x02);
        i += n;
        for (uint8_t b : frame)
            link.RxByte(b);
        if (link.RxState != kelvora::TRxState::rsIdle || link.RxCount != n + 1)
            __builtin_trap();
        if (!panel.RegistryConsistent())
            __builtin_trap();
    }
    return 0;
}
