#pragma once
// The standalone fake network device's settings, for trying the IP tool by
// hand: unlike the window's initial texts in every edit, so that a Read
// visibly changes all ten.
#include <array>
#include <cstdint>

namespace testsupport {

// A settings block (mode 0): 192.168.10.20, gateway 192.168.10.1, mask
// 255.255.255.0, server 192.168.10.5, MAC 02:4B:10:00:00:14 as shown left to
// right (the block holds the MAC bytes in the reverse order).
std::array<uint8_t, 26> DemoNetSettings();

} // namespace testsupport
