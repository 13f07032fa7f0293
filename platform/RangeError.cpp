/*
 * Builds a message naming the reader, index and size, such as "frame: index 12 out of range (size
 * 8)", then aborts in fuzz builds or throws std::out_of_range otherwise.
 */
#include "platform/RangeError.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace platform {

void RangeError(const char* what, std::size_t index, std::size_t size)
{
    const std::string text = std::string(what) + ": index " + std::to_string(index) + " out of range (size " +
                             std::to_string(size) + ")";
#if defined(KELVORA_ABORT_ON_RANGE_ERROR)
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
#else
    throw std::out_of_range(text);
#endif
}

} // namespace platform
