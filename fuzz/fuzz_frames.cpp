// The fuzzer's bytes wrapped into correctly stuffed reply frames with a
// correct sum, so every byte reaches the console's reply handlers behind the
// test: the status steps, the registry on a settings file, the event line,
// the read position and the version text.  A status, event or ring reply
// must reach its handler exactly when its body is its layout's length, and a
// version text is shown only when it ends before the frame's sum.
//
// Input: a sequence of records, each one length byte n followed by n body
// bytes (address, letter, data); a length byte of 0 takes the next two bytes
// as a 16-bit little-endian length, for bodies up to the buffer's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/layout_lengths.h"
#include "fuzz/panel_handlers.h"
#include "fuzz/reply_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::PanelHandlers panel("fuzz-frames");
    kelvora::CommandLink& link = panel.link;
    fuzzsupport::DispatchRecorder recorder(panel.handlers, link.RxBuf);
    link.SetReplyHandlers(&recorder);

    fuzzsupport::Records records(data, size, common::kRxBufSize - 1);
    const uint8_t* begin = nullptr;
    size_t n = 0;
    while (records.Next(begin, n)) {
        const std::vector<uint8_t> frame = fuzzsupport::ReplyFrame({begin, begin + n});
        // The body and its sum, stored from RxBuf[0] on; a status, event or
        // ring reply is handled only at its layout's length.
        common::RxBuffer expected = link.RxBuf;
        std::copy(begin, begin + n, expected.begin());
        expected[n] = frame[frame.size() - 3];
        recorder.Expect(expected);
        // The letter is RxBuf[1]: of a body of the address alone, its sum.
        const char handler = n == 0 ? 0 : fuzzsupport::SerialHandler(expected[1], n);
        const std::size_t linesBefore = panel.reports.plainLines;
        for (uint8_t b : frame)
            link.RxByte(b);
        // A version text ends before the frame's sum or is not shown.
        if (handler == 'V' && (panel.reports.plainLines != linesBefore) != fuzzsupport::VersionShown(expected, n))
            __builtin_trap();
        if (link.RxState != kelvora::TRxState::rsIdle || link.RxCount != n + 1)
            __builtin_trap();
        if (recorder.ran != (handler ? std::string(1, handler) : std::string()) || !recorder.bufferRight)
            __builtin_trap();
        if (!panel.RegistryConsistent())
            __builtin_trap();
    }
    return 0;
}
