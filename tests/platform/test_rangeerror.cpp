// A read beyond the receive buffer through the bounds-checked view: raised
// as out_of_range in ordinary builds, so reception drops the frame.  (The
// fuzz builds' abort is tested by test_rangeerror_abort.)
#include "console/StatusReply.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(RangeError, AReadBeyondTheReceiveBufferRaises)
{
    const kelvora::RxBuffer rx{};
    const kelvora::ReplyView r(rx);
    EXPECT_NO_THROW(r.U8(kelvora::kRxBufSize - 1));
    EXPECT_THROW(r.U8(kelvora::kRxBufSize), std::out_of_range);
    EXPECT_THROW(r.U16(kelvora::kRxBufSize - 1), std::out_of_range);
    EXPECT_THROW(r.IdText(kelvora::kRxBufSize - 5), std::out_of_range);
}

} // namespace
