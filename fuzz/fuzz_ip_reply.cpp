// The fuzzer's bytes as the bodies of correctly stuffed reply frames with a
// correct sum and the letter 'a', of any length, so every byte reaches the
// IP configuration tool's reply handler behind the test.  A reply that is
// not exactly a whole block is not shown; a whole one is shown exactly.
//
// Input: a sequence of records, each one length byte n followed by n body
// bytes after the letter (the address byte is the first of them); a length
// byte of 0 takes the next two bytes as a 16-bit little-endian length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/ip_config_host.h"
#include "fuzz/layout_lengths.h"
#include "fuzz/reply_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::WinSock ws;
    kelvoraip::IpConfigLink link(ws);
    fuzzsupport::CheckingIpHost host(link);
    link.SetHost(&host);

    fuzzsupport::Records records(data, size, common::kRxBufSize - 2);
    const uint8_t* begin = nullptr;
    size_t n = 0;
    std::vector<uint8_t> body;
    while (records.Next(begin, n)) {
        // Address, the letter 'a', the rest.
        const uint8_t* rest = begin + std::min<size_t>(n, 1);
        body.assign(begin, rest);
        body.push_back(kelvoraip::kNetSettingsLetter);
        body.insert(body.end(), rest, begin + n);
        const std::vector<uint8_t> frame = fuzzsupport::ReplyFrame(body);
        const std::size_t stored = body.size() + 1;  // and the sum
        const std::size_t shownBefore = host.shown;
        for (uint8_t b : frame)
            link.IpConfigRxByte(b);
        const bool whole = stored == fuzzsupport::LayoutLength(kelvoraip::kNetSettingsLetter) + 1;
        if (link.RxState != kelvoraip::TRxState::rsIdle || link.RxCount != stored ||
            host.shown != shownBefore + (whole ? 1 : 0))
            __builtin_trap();
    }
    return 0;
}
