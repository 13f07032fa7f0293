#pragma once
// The one way out of a bounds-checked read that would leave its buffer.
//
// Normally it raises std::out_of_range: a read outside the receive buffer is
// a fault of the frame being handled, and reception, which lets nothing
// out, drops that frame and goes on.  In fuzz builds (KELVORA_ABORT_ON_RANGE_ERROR)
// it aborts instead, so that such a read is a finding the fuzzer reports and
// not a frame dropped without a trace.
#include <cstddef>

namespace platform {

[[noreturn]] void RangeError(const char* what, std::size_t index, std::size_t size);

} // namespace platform
