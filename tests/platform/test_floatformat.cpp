/*
 * Table-driven tests for the number conversions. FormatFloat renders a long double through a
 * format of 0 and # placeholders, ';'-separated sections, thousands commas and E exponents, taking
 * its separator characters from FormatSettings. TextToFloat, TextToCurrency and TextToInt parse
 * text and throw ConversionError on invalid input. Each row type has a PrintTo so that gtest names
 * a failing parameter by its text and separator.
 */
#include "platform/FloatFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::FormatSettings;

namespace {

// Initialised as decimal separator, then thousands separator. kComma swaps the two, so "#,0" gives
// "1.234" and "00.000" gives "01,234" under it.
const FormatSettings kDot{'.', ','};
const FormatSettings kComma{',', '.'};

struct FormatRow {
    const char* format;
    long double value;
    const char* expected;
    // Defaults to kDot, so most rows leave it out.
    FormatSettings fs = kDot;
};

// The cast to double only affects printing. FormatFloat itself receives the full long double.
void PrintTo(const FormatRow& r, std::ostream* os)
{
    *os << '"' << r.format << "\" " << static_cast<double>(r.value) << " sep '" << r.fs.DecimalSeparator << "'";
}

class FormatFloatTable : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatFloatTable, FormatsAsExpected)
{
    const FormatRow& r = GetParam();
    EXPECT_EQ(platform::FormatFloat(r.format, r.value, r.fs), r.expected)
        << "format \"" << r.format << "\" value " << static_cast<double>(r.value);
}

// Whatever the format, these render as "NAN", "INF" and "-INF".
const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
const long double kInf = std::numeric_limits<long double>::infinity();

INSTANTIATE_TEST_SUITE_P(Rows, FormatFloatTable, ::testing::Values(
    // The display formats of the console window, at the scaled values the
    // status displays produce.
    FormatRow{"00.000 V", 1.234L, "01.234 V"},
    FormatRow{"00.00 mA", 5.21L, "05.21 mA"},
    FormatRow{"00.00 V", 0.999L, "01.00 V"},
    FormatRow{"###00.00 V", 2.5L, "02.50 V"},
    FormatRow{"###0.0 C", 21.5L, "21.5 C"},
    FormatRow{"###0.0 C", 4.5L, "4.5 C"},
    FormatRow{"###0.00 Bar", 1.013L, "1.01 Bar"},
    FormatRow{"###0.0 s", 15.0L, "15.0 s"},
    FormatRow{"0", 7.0L, "7"},
    FormatRow{"###0.0 C", 6543.6L, "6543.6 C"},
    FormatRow{"00.000 V", 65.535L, "65.535 V"},
    FormatRow{"###0.0 C", 0.0L, "0.0 C"},
    FormatRow{"00.000 V", 0.0L, "00.000 V"},
    // digits beyond the integer placeholders are still shown
    FormatRow{"00.000 V", 123.4L, "123.400 V"},
    FormatRow{"###00.00 V", 12345.678L, "12345.68 V"},
    FormatRow{"00-00", 1234.0L, "12-34"},
    FormatRow{"00-00", 123456.0L, "1234-56"},
    // rounding half away from zero on the decimal digits, not on the binary value
    FormatRow{"0.00", 1.005L, "1.01"},
    FormatRow{"0.000", 2.0005L, "2.001"},
    FormatRow{"0", 0.5L, "1"},
    FormatRow{"0", 1.5L, "2"},
    FormatRow{"0", 2.5L, "3"},
    FormatRow{"0", 0.49999L, "0"},
    FormatRow{"00.00 V", 9.995L, "10.00 V"},
    // sections
    FormatRow{"0;-0", 5.0L, "5"},
    FormatRow{"0;-0", -5.0L, "-5"},
    FormatRow{"0;-0", -2.5L, "-3"},
    // a negative value that rounds to zero keeps its sign or its section
    FormatRow{"0;-0", -0.4L, "-0"},
    FormatRow{"0;(0)", -0.4L, "(0)"},
    FormatRow{"00.000 V", -0.0004L, "-00.000 V"},
    FormatRow{"0;(0)", -5.0L, "(5)"},
    FormatRow{"0.00;0.00", -1.5L, "1.50"},
    FormatRow{"0.00", -1.5L, "-1.50"},
    FormatRow{"0.00", -0.001L, "-0.00"},
    FormatRow{"0.00", -0.0L, "0.00"},
    FormatRow{"0;", -5.0L, "-5"},
    FormatRow{"0;-0;zero", 0.0L, "0"},
    FormatRow{"0;-0;zero", -5.0L, "-5"},
    // '#' placeholders
    FormatRow{"#.##", 0.5L, ".5"},
    FormatRow{"0.##", 1.0L, "1"},
    FormatRow{"0.##", 1.1L, "1.1"},
    FormatRow{"0.0#", 1.256L, "1.26"},
    FormatRow{"0.0#", 1.2L, "1.2"},
    FormatRow{"#", 0.0L, ""},
    FormatRow{".00", 12.5L, "12.50"},
    // thousands separators
    FormatRow{"#,0", 1234567.0L, "1,234,567"},
    FormatRow{"#,0", 0.0L, "0"},
    FormatRow{"#,0", 999.5L, "1,000"},
    FormatRow{"#,0", -1234.0L, "-1,234"},
    FormatRow{"#,0", 123.0L, "123"},
    FormatRow{"0,000", 5.0L, "0,005"},
    FormatRow{"#,##0.0E+00", 1234.5L, "1,234.5E+00"},
    FormatRow{"#,##0.0E+00", 12345678.0L, "1,234.6E+04"},
    FormatRow{"#,0", 1234.0L, "1.234", kComma},
    // scientific notation
    FormatRow{"0.0E+00", 0.0L, "0.0E+00"},
    FormatRow{"0.0E+00", 1234.5L, "1.2E+03"},
    FormatRow{"0.0E+00", 0.00125L, "1.3E-03"},
    FormatRow{"0.0E+00", -1234.5L, "-1.2E+03"},
    FormatRow{"0.0E+00", 9.96L, "1.0E+01"},
    FormatRow{"0.0E+00", 1e100L, "1.0E+100"},
    FormatRow{"0.00E+0", 12345.0L, "1.23E+4"},
    FormatRow{"00.0E+00", 123.456L, "12.3E+01"},
    FormatRow{"0 E+", 5.0L, "5 E+"},
    // the decimal separator of the settings
    FormatRow{"00.000 V", 1.234L, "01,234 V", kComma},
    FormatRow{"0.0E+00", 1234.5L, "1,2E+03", kComma},
    // empty format, values too large for fixed notation, non-finite values
    FormatRow{"", 1.5L, "1.5"},
    FormatRow{"", 1e20L, "1E20"},
    FormatRow{"", 0.00001L, "0.00001"},
    FormatRow{"", 0.000001L, "1E-6"},
    FormatRow{"0.00", 1e20L, "1E20"},
    FormatRow{"0.00", -1e20L, "-1E20"},
    FormatRow{"0.00", kNaN, "NAN"},
    FormatRow{"0.00", kInf, "INF"},
    FormatRow{"0.00", -kInf, "-INF"}));

// ---------------------------------------------------------------------------

struct FloatRow {
    const char* text;
    // When false, value is ignored and the row expects ConversionError.
    bool ok;
    long double value;
    FormatSettings fs = kDot;
};

void PrintTo(const FloatRow& r, std::ostream* os) { *os << '"' << r.text << "\" sep '" << r.fs.DecimalSeparator << "'"; }

class TextToFloatTable : public ::testing::TestWithParam<FloatRow> {};

TEST_P(TextToFloatTable, ConvertsOrRaises)
{
    const FloatRow& r = GetParam();
    if (r.ok)
        EXPECT_EQ(platform::TextToFloat(r.text, r.fs), r.value) << r.text;
    else
        EXPECT_THROW(platform::TextToFloat(r.text, r.fs), platform::ConversionError) << r.text;
}

// Underflow such as 1E-5000 reads as 0, while overflow such as 1E5000 is an error. The separator
// must match the settings exactly, so "1,5" fails under kDot and "1.5" under kComma. Spaces are
// allowed around the number but not inside it.
INSTANTIATE_TEST_SUITE_P(Rows, TextToFloatTable, ::testing::Values(
    FloatRow{"1.5", true, 1.5L},
    FloatRow{" 2 ", true, 2.0L},
    FloatRow{"-3.25", true, -3.25L},
    FloatRow{"+4", true, 4.0L},
    FloatRow{"1E3", true, 1000.0L},
    FloatRow{"1e+2", true, 100.0L},
    FloatRow{"1.2E-03", true, 0.0012L},
    FloatRow{".5", true, 0.5L},
    FloatRow{"5.", true, 5.0L},
    FloatRow{"0.1", true, 0.1L},
    FloatRow{"1E-5000", true, 0.0L},
    FloatRow{"1,5", true, 1.5L, kComma},
    FloatRow{"", false, 0},
    FloatRow{".", false, 0},
    FloatRow{"1.2.3", false, 0},
    FloatRow{"E5", false, 0},
    FloatRow{"1E", false, 0},
    FloatRow{"1E2E3", false, 0},
    FloatRow{"1,5", false, 0},
    FloatRow{"1.5", false, 0, kComma},
    FloatRow{"--1", false, 0},
    FloatRow{"1 2", false, 0},
    FloatRow{"1E5000", false, 0}));

struct CurrencyRow {
    const char* text;
    bool ok;
    // The value is fixed-point with four decimals, in ten-thousandths: "12.34" is 123400.
    int64_t value;
};

void PrintTo(const CurrencyRow& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class TextToCurrencyTable : public ::testing::TestWithParam<CurrencyRow> {};

TEST_P(TextToCurrencyTable, ConvertsOrRaises)
{
    const CurrencyRow& r = GetParam();
    if (r.ok)
        EXPECT_EQ(platform::TextToCurrency(r.text, kDot), r.value) << r.text;
    else
        EXPECT_THROW(platform::TextToCurrency(r.text, kDot), platform::ConversionError) << r.text;
}

// A fifth decimal rounds half up: 0.00005 gives 1 and 1.99995 gives 20000. The range is symmetric
// at INT64_MAX ten-thousandths, 922337203685477.5807 either way, and one unit beyond it in either
// direction is rejected. Leading zeros add nothing, but 1E15 is out of range.
INSTANTIATE_TEST_SUITE_P(Rows, TextToCurrencyTable, ::testing::Values(
    CurrencyRow{"12.34", true, 123400},
    CurrencyRow{"-12.34", true, -123400},
    CurrencyRow{"922337203685477.5807", true, INT64_MAX},
    CurrencyRow{"-922337203685477.5807", true, -INT64_MAX},
    CurrencyRow{"922337203685477.5808", false, 0},
    CurrencyRow{"-922337203685477.5808", false, 0},
    CurrencyRow{"0.00005", true, 1},
    CurrencyRow{"0.00004", true, 0},
    CurrencyRow{"1.99995", true, 20000},
    CurrencyRow{"1E3", true, 10000000},
    CurrencyRow{"1E-5", true, 0},
    CurrencyRow{"000000000000000000000012", true, 120000},
    CurrencyRow{"99999999999999999999", false, 0},
    CurrencyRow{"1E15", false, 0},
    CurrencyRow{"1.2.3", false, 0},
    CurrencyRow{"", false, 0}));

TEST(TextToCurrency, ReadsAsFloatWithFourDecimals)
{
    // 12.34567 rounds to 123457 ten-thousandths, so the float read back is 12.3457.
    EXPECT_EQ(platform::CurrencyToFloat(platform::TextToCurrency("12.34567", kDot)), 12.3457L);
}

struct IntRow {
    const char* text;
    bool ok;
    int32_t value;
};

void PrintTo(const IntRow& r, std::ostream* os) { *os << '"' << r.text << '"'; }

class TextToIntTable : public ::testing::TestWithParam<IntRow> {};

TEST_P(TextToIntTable, ConvertsOrRaises)
{
    const IntRow& r = GetParam();
    if (r.ok)
        EXPECT_EQ(platform::TextToInt(r.text), r.value) << r.text;
    else
        EXPECT_THROW(platform::TextToInt(r.text), platform::ConversionError) << r.text;
}

// The whole int32 range is accepted, and one past either end throws. A leading space and leading
// zeros are allowed. Signs only, junk and a decimal point are rejected.
INSTANTIATE_TEST_SUITE_P(Rows, TextToIntTable, ::testing::Values(
    IntRow{"32767", true, 32767},
    IntRow{"-32768", true, -32768},
    IntRow{"007", true, 7},
    IntRow{" 5", true, 5},
    IntRow{"2147483647", true, INT32_MAX},
    IntRow{"-2147483648", true, INT32_MIN},
    IntRow{"2147483648", false, 0},
    IntRow{"-2147483649", false, 0},
    IntRow{"99999999999999999999", false, 0},
    IntRow{"--5", false, 0},
    IntRow{"-", false, 0},
    IntRow{"", false, 0},
    IntRow{"12a", false, 0},
    IntRow{"1.0", false, 0}));

TEST(ConversionError, MessageNamesTheText)
{
    try {
        platform::TextToInt("--5");
        // Reached only if TextToInt did not throw.
        FAIL();
    } catch (const platform::ConversionError& e) {
        // The message quotes the rejected text exactly as it was given.
        EXPECT_STREQ(e.what(), "'--5' is not a valid integer value");
    }
}

} // namespace
