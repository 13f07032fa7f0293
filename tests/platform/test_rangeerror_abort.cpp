// The fuzz builds' switch: with it, a read beyond the receive buffer aborts
// instead of raising into reception's catch-all, where a fuzzer would never
// see it.  This program is built with the switch (test_rangeerror_abort.cmake).
#include "console/StatusReply.h"

#include <gtest/gtest.h>

namespace {

TEST(RangeErrorInFuzzBuilds, AReadBeyondTheReceiveBufferAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const kelvora::RxBuffer rx{};
    const kelvora::ReplyView r(rx);
    EXPECT_EQ(r.U8(kelvora::kRxBufSize - 1), 0);
    EXPECT_DEATH(r.U8(kelvora::kRxBufSize), "receive buffer: index 4097 out of range \\(size 4097\\)");
    EXPECT_DEATH(r.U32(kelvora::kRxBufSize - 3), "index 4097 out of range");
}

} // namespace
