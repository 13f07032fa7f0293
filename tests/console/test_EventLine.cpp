// The panel time stamp, the event names and the event line.
#include "console/EventLine.h"

#include <gtest/gtest.h>

#include "console/EventNames.h"
#include "console/PanelTime.h"
#include "tests/console/reply_fakes.h"

using namespace kelvora;
using platform::DateTime;
using replyfakes::RxWriter;

namespace {

// A case with no time (at empty) is a value that names a day the month does not have.
struct TimeCase {
    const char* name;
    uint32_t v;
    std::optional<DateTime> at;
};

// These are seconds per 31-day month times 12, per 31-day month, and per day: 31 * 86400 = 2678400
// and 12 * 2678400 = 32140800. The panel counts every month as 31 days from 2000-01-01.
constexpr uint32_t Y = 32140800, M = 2678400, D = 86400;

// The 29th day of month two exists only in leap years: 2000, but not 2001 or 2100. Days 30 and 31
// of short months never exist. The largest value traces to year 133, month 7, day 17 and 23295 s,
// so 2133-08-18 06:28:15.
const TimeCase kTimes[] = {
    {"zero", 0, DateTime{2000, 1, 1, 0, 0, 0, 0}},
    {"end_of_first_year", Y - 1, DateTime{2000, 12, 31, 23, 59, 59, 0}},
    {"second_year", Y, DateTime{2001, 1, 1, 0, 0, 0, 0}},
    {"leap_day_2000", M + 28 * D, DateTime{2000, 2, 29, 0, 0, 0, 0}},
    {"no_leap_day_2001", Y + M + 28 * D, std::nullopt},
    {"thirtieth_february", M + 29 * D, std::nullopt},
    {"thirty_first_april", 3 * M + 30 * D, std::nullopt},
    {"thirtieth_april", 3 * M + 29 * D + 3661, DateTime{2000, 4, 30, 1, 1, 1, 0}},
    {"no_leap_day_2100", 100 * Y + M + 28 * D, std::nullopt},
    {"largest", 0xFFFFFFFF, DateTime{2133, 8, 18, 6, 28, 15, 0}},
};

TEST(PanelTime, DecodesOnTheCalendarOf31DayMonths)
{
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelTimeToDateTime(c.v), c.at);
    }
    // DecodePanelTime still returns the raw fields of an impossible date such as 2001-02-29. Only
    // the conversion to DateTime refuses it.
    EXPECT_EQ(DecodePanelTime(Y + M + 28 * D), (PanelTimeFields{2001, 2, 29, 0, 0, 0}));
}

TEST(EventNames, TableOf46)
{
    EXPECT_EQ(EventNames.size(), 46u);
    EXPECT_EQ(EventNames[0], "????");
    EXPECT_EQ(EventNames[5], "smycka OK");
    EXPECT_EQ(EventNames[13], "PredpoplachB");
    EXPECT_EQ(EventNames[39], " *** RESET ***");
    EXPECT_EQ(EventNames[40], " *** RESET HASENI ***");
    EXPECT_EQ(EventNames[42], "Komunikace slave por.");
    EXPECT_EQ(EventNames[45], "Tlak OK");
    // Codes past the last table entry, 46 and up, are shown as code 0.
    EXPECT_EQ(EventCodeShown(45), 45);
    EXPECT_EQ(EventCodeShown(46), 0);
    EXPECT_EQ(EventCodeShown(255), 0);
}

// A fixed PC clock keeps the tPC part of each line predictable.
const DateTime kPcNow{2026, 12, 14, 9, 5, 3, 0};

kelvora::RxBuffer Record(uint16_t index, uint8_t code, uint8_t deviceLoop, uint32_t time)
{
    kelvora::RxBuffer rx{};
    RxWriter{rx}
        .U8(0, 0x30)
        .U8(1, 'G')
        .U16(event::Index, index)
        .Id(event::PanelId, 0x0123456789AB)
        .U8(event::Code, code)
        .U8(event::DeviceLoop, deviceLoop)
        .U32(event::Time, time);
    return rx;
}

TEST(EventLine, WholeLine)
{
    // Y selects 2001, 2 * M selects the third month, 13 * D the 14th day, and 9 * 3600 + 65 gives
    // 09:01:05. Device and loop byte 0x3A splits into Zar=3 and Sm=A.
    const auto rx = Record(7, 8, 0x3A, Y + 2 * M + 13 * D + 9 * 3600 + 65);
    EXPECT_EQ(EventLine(ReplyView(rx), kPcNow, ':'),
              "ind=  7;tPC=09:05:03 14.12.2026;t=09:01:05 14.03.2001;ID=0123456789AB;Zar=3;Sm=A;Ud=08;"
              "Poplach na smycce");
    // The regional separator replaces the colons only.
    EXPECT_EQ(EventLine(ReplyView(rx), kPcNow, '.'),
              "ind=  7;tPC=09.05.03 14.12.2026;t=09.01.05 14.03.2001;ID=0123456789AB;Zar=3;Sm=A;Ud=08;"
              "Poplach na smycce");
}

TEST(EventLine, Fields)
{
    struct Case {
        uint16_t index;
        uint8_t code;
        const char* head;
        const char* tail;
    };
    // The index is padded with blanks to three places and grows past them. Ud is the code in two
    // hex digits. Codes 46 and 255 fall back to 00 and the first name.
    const Case cases[] = {
        {42, 0, "ind= 42;", ";Ud=00;????"},
        {999, 45, "ind=999;", ";Ud=2D;Tlak OK"},
        {1234, 39, "ind=1234;", ";Ud=27; *** RESET ***"},
        {65535, 46, "ind=65535;", ";Ud=00;????"},
        {0, 255, "ind=  0;", ";Ud=00;????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // A time of 0 gives the first second of 2000. Byte 0xF0 gives Zar=F and Sm=0.
        const auto rx = Record(c.index, c.code, 0xF0, 0);
        const std::string line = EventLine(ReplyView(rx), kPcNow, ':').value();
        EXPECT_EQ(line.rfind(c.head, 0), 0u);
        EXPECT_EQ(line.substr(line.size() - std::string(c.tail).size()), c.tail);
        EXPECT_NE(line.find(";t=00:00:00 01.01.2000;"), std::string::npos);
        EXPECT_NE(line.find(";Zar=F;Sm=0;"), std::string::npos);
    }
}

TEST(EventLine, ImpossibleDateGivesNoLine)
{
    // Three months plus 30 days is the 31st of the fourth month, which does not exist, so no line
    // is produced.
    const auto rx = Record(7, 8, 0, 3 * M + 30 * D);
    EXPECT_EQ(EventLine(ReplyView(rx), kPcNow, ':'), std::nullopt);
}

TEST(VersionStamp, FixedDots)
{
    // VersionStamp always uses dots and ends with a blank and a semicolon. EventLineTime puts the
    // given separator between hour, minute and second only.
    EXPECT_EQ(VersionStamp(kPcNow), "09.05.03 14.12.2026 ;");
    EXPECT_EQ(EventLineTime(DateTime{2026, 1, 2, 23, 4, 5, 0}, ':'), "23:04:05 02.01.2026");
}

} // namespace
