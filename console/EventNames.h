#pragma once
// The texts of the panel's event codes 0 to 45.
#include <array>
#include <cstdint>
#include <string_view>

namespace kelvora {

constexpr std::size_t kEventNameCount = 46;

extern const std::array<std::string_view, kEventNameCount> EventNames;

// The code as the event line shows it: codes above 45 count as 0 ("????").
constexpr uint8_t EventCodeShown(uint8_t code) { return code < kEventNameCount ? code : 0; }

} // namespace kelvora
