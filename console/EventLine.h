#pragma once
// The event record of reply 'G' and the line that logs it, and the time
// texts of the event and version lines.
#include <cstddef>
#include <optional>
#include <string>

#include "console/StatusReply.h"
#include "platform/Clock.h"
#include "shared/ReplyLengths.h"

namespace kelvora {

// EventRecord offsets in the receive buffer (0 address, 1 letter 'G').
namespace event {
constexpr std::size_t Index = 2;       // 16-bit ring position
constexpr std::size_t PanelId = 4;     // 6 bytes, least significant first
constexpr std::size_t Code = 10;       // 0..45
constexpr std::size_t DeviceLoop = 11; // high nibble device, low nibble loop
constexpr std::size_t Time = 12;       // 32-bit panel time
constexpr std::size_t kLength = 16;
static_assert(kLength == common::ReplyLayoutLength('G'));
} // namespace event

// "hh:mm:ss dd.mm.yyyy" with the regional separator between the time fields.
std::string EventLineTime(const platform::DateTime& t, char timeSeparator);

// "HH.MM.SS DD.MM.YYYY ;": the stamp in front of a version text.
std::string VersionStamp(const platform::DateTime& t);

// The event line of the record in rx:
// "ind=%3u;tPC=<pc time>;t=<event time>;ID=<12 hex>;Zar=<X>;Sm=<X>;Ud=<XX>;<name>".
// None when the record's time names a day the calendar does not have.
std::optional<std::string> EventLine(const ReplyView& rx, const platform::DateTime& pcNow, char timeSeparator);

} // namespace kelvora
