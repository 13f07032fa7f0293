// The machine's clock and the regional time separator.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <ctime>

#include "platform/Clock.h"
#include "platform/TimeSeparator.h"

namespace {

// Milliseconds from CLOCK_MONOTONIC, cut to 32 bits so that it wraps the same way the tick does.
uint32_t MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

TEST(SystemClock, TickIsMonotonicMillisecondsCutTo32Bits)
{
    const uint32_t before = MonotonicMs();
    const uint32_t tick = platform::SystemClock().TickCount();
    const uint32_t after = MonotonicMs();
    // Unsigned subtraction keeps the check right across a wrap: before 0xFFFFFFF0, tick 0x00000005
    // and after 0x0000000A give 21 <= 26.
    EXPECT_LE(tick - before, after - before);  // modulo 2^32
}

TEST(SystemClock, NowIsLocalTime)
{
    const QDateTime expected = QDateTime::currentDateTime();
    const platform::DateTime now = platform::SystemClock().Now();
    const QDateTime got(QDate(now.year, now.month, now.day),
                        QTime(now.hour, now.minute, now.second, now.msec));
    // Both sides are local wall time, one rebuilt from the fields. Two seconds allow for the gap
    // between the two reads.
    EXPECT_LE(std::llabs(got.msecsTo(expected)), 2000);
}

struct SeparatorCase {
    const char* format;
    char separator;
};

class TimeSeparator : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(TimeSeparator, IsTheTextBetweenHourAndMinute)
{
    EXPECT_EQ(platform::TimeSeparatorOf(QString::fromUtf8(GetParam().format)), GetParam().separator);
}

// A format with no hour, nothing between hour and minute, or a separator longer than one byte
// gives the ':' fallback. Quoted text such as 'h' counts as the separator.
INSTANTIATE_TEST_SUITE_P(Formats, TimeSeparator,
                         ::testing::Values(SeparatorCase{"HH:mm:ss", ':'}, SeparatorCase{"h:mm AP", ':'},
                                           SeparatorCase{"H.mm", '.'}, SeparatorCase{"HH.mm.ss", '.'},
                                           SeparatorCase{"HH'h'mm", 'h'}, SeparatorCase{"HHmm", ':'},
                                           SeparatorCase{"", ':'}, SeparatorCase{"mm:ss", ':'},
                                           SeparatorCase{"HH\xe2\x88\xb6mm", ':'}));

TEST(TimeSeparator, SystemLocaleGivesOneOfItsCharacters)
{
    const char sep = platform::SystemTimeSeparator();
    EXPECT_NE(sep, '\0');
}

} // namespace
