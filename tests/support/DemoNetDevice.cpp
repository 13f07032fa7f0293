#include "tests/support/DemoNetDevice.h"

namespace testsupport {

std::array<uint8_t, 26> DemoNetSettings()
{
    return {0,    0,    0,    0,                       // mode
            192,  168,  10,   20,                      // self
            192,  168,  10,   1,                       // gateway
            255,  255,  255,  0,                       // mask
            192,  168,  10,   5,                       // server
            0x14, 0x00, 0x00, 0x10, 0x4B, 0x02};       // Mac1 to Mac6
}

} // namespace testsupport
