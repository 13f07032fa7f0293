#pragma once
// The panel's time stamp: seconds since 2000-01-01 00:00:00 on a calendar of
// twelve 31-day months, so 2678400 seconds a month and 32140800 a year.
#include <cstdint>
#include <optional>

#include "platform/Clock.h"

namespace kelvora {

struct PanelTimeFields {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const PanelTimeFields&) const = default;
};

constexpr uint32_t kPanelSecondsPerDay = 86400;
constexpr uint32_t kPanelSecondsPerMonth = 31 * kPanelSecondsPerDay;
constexpr uint32_t kPanelSecondsPerYear = 12 * kPanelSecondsPerMonth;

PanelTimeFields DecodePanelTime(uint32_t v);

// Whether the ordinary (Gregorian) calendar has this day.
bool IsValidDate(int year, int month, int day);

// The decoded fields as a date and time; none when the day does not exist
// in that month (a 31 April, a 29 February outside a leap year).
std::optional<platform::DateTime> PanelTimeToDateTime(uint32_t v);

} // namespace kelvora
