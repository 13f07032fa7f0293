/*
 * Splits the panel's seconds count into calendar fields, then checks those fields against the real
 * calendar before building a DateTime.
 */
#include "console/PanelTime.h"

namespace kelvora {

PanelTimeFields DecodePanelTime(uint32_t v)
{
    PanelTimeFields f;
    // For example, v = 35000000 gives year 2001 and 2859200 seconds into that year, hence month 2
    // and day 3. Hours, minutes and seconds come from v directly because years and months are
    // whole days: 8000 seconds give 02:13:20.
    f.year = 2000 + static_cast<int>(v / kPanelSecondsPerYear);
    const uint32_t inYear = v % kPanelSecondsPerYear;
    f.month = static_cast<int>(inYear / kPanelSecondsPerMonth) + 1;
    f.day = static_cast<int>(inYear % kPanelSecondsPerMonth / kPanelSecondsPerDay) + 1;
    f.hour = static_cast<int>(v % kPanelSecondsPerDay / 3600);
    f.minute = static_cast<int>(v % 3600 / 60);
    f.second = static_cast<int>(v % 60);
    return f;
}

bool IsValidDate(int year, int month, int day)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gets day 29 only in a leap year, so 2001-02-29 and any 31 April fail.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<platform::DateTime> PanelTimeToDateTime(uint32_t v)
{
    const PanelTimeFields f = DecodePanelTime(v);
    if (!IsValidDate(f.year, f.month, f.day))
        return std::nullopt;
    return platform::DateTime{f.year, f.month, f.day, f.hour, f.minute, f.second, 0};
}

} // namespace kelvora
