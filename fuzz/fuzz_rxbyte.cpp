// Raw received bytes into the serial receive state machine.
#include <cstddef>
#include <cstdint>

#include "fuzz/reading_handlers.h"

// Each input byte goes to RxByte in turn, and the run traps if the state machine ever rests in
// rsEnd or RxCount passes kRxBufSize.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::NullHost host;
    kelvora::CommandLink link(host);
    fuzzsupport::ReadingHandlers handlers(link);
    link.SetReplyHandlers(&handlers);
    for (size_t i = 0; i < size; ++i) {
        link.RxByte(data[i]);
        // Checked only between bytes, so a state passed through inside one RxByte call goes
        // unseen.
        if (link.RxState == kelvora::TRxState::rsEnd || link.RxCount > common::kRxBufSize)
            __builtin_trap();
    }
    return 0;
}
