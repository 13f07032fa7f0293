// The fuzzer's bytes as the bodies of correctly stuffed reply frames with a
// correct sum and the letter 'a', of any length, so every byte reaches the
// IP configuration tool's reply handler behind the test.  A reply shorter
// than a whole block is not shown; a whole one is shown exactly.
//
// Input: a sequence of records, each one length byte n followed by n body
// bytes after the letter (the address byte is the first of them); a length
// byte of 0 takes the next two bytes as a 16-bit little-endian length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/ip_config_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::WinSock ws;
    kelvoraip::IpConfigLink link(ws);
    fuzzsupport::CheckingIpHost host(link, ws);
    link.SetHost(&host);

    std::vector<uint8_t> body;
    std::vector<uint8_t> frame;
    size_t i = 0;
    while (i < size) {
        size_t n = data[i++];
        if (n == 0 && i + 2 <= size) {
            n = std::min<size_t>(data[i] | (data[i + 1] << 8), common::kRxBufSize - 2);
            i += 2;
        }
        n = std::min(n, size - i);
        // Address, letter 'a', the rest; then the sum.
        body.assign(data + i, data + i + std::min<size_t>(n, 1));
        body.push_back(kelvoraip::kNetSettingsLetter);
        body.insert(body.end(), data + i + std::min<size_t>(n, 1), data + i + n);
        i += n;
        uint8_t sum = 0;
        for (uint8_t b : body)
            sum = static_cast<uint8_t>(sum + b);
        body.push_back(sum);

        frame.assign({0xAA, 0x03});
        for (uint8_t b : body) {
            frame.push_back(b);
            if (b == 0xAA)
                frame.push_back(b);
        }
        frame.push_back(0xAA);
        frame.push_back(0x02);
        const std::size_t shownBefore = host.shown;
        for (uint8_t b : frame)
            link.IpConfigRxByte(b);
        const bool whole = body.size() >= kelvoraip::IpConfigLink::kReplyBodySize;
        if (link.RxState != kelvoraip::TRxState::rsIdle || link.RxCount != body.size() ||
            host.shown != shownBefore + (whole ? 1 : 0))
            __builtin_trap();
    }
    return 0;
}
