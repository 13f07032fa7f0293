#pragma once
// The float formatter and the text-to-number conversions of the numeric
// display control, on 80-bit long double.
//
// Format language (one or two sections separated by ';': the first for
// positive values and zero, the second for negative values):
//   '0'       digit placeholder: a digit, or 0
//   '#'       digit placeholder: a digit, or nothing
//   '.'       the first one is the decimal point, shown as the decimal
//             separator; the placeholders after it give the decimals
//   ','       thousands separators in the integer part
//   "E+0.."   scientific notation, sign always shown, at least as many
//             exponent digits as '0's
//   other     copied unchanged
// Digits beyond the integer placeholders are still shown.  A negative value
// shown through the second section carries a minus sign only where that
// section holds one; without a second section it gets a leading '-'.
// Rounding is half away from zero on the decimal digits of the value.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace platform {

// The separators the formatter and the conversions use.  System() reads the
// user's locale afresh; tests build their own.
struct FormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';

    static FormatSettings System();
};

// A text that a conversion cannot convert, or a value out of range.
class ConversionError : public Exception {
public:
    using Exception::Exception;
};

std::string FormatFloat(std::string_view format, long double value, const FormatSettings& fs);

// Decimal text with the decimal separator and an optional exponent after 'E'
// or 'e'; blanks around it are allowed.  Raises ConversionError.
long double TextToFloat(std::string_view text, const FormatSettings& fs);

// As TextToFloat, into a 64-bit fixed-point value with four decimals
// (value × 10000), at most 922337203685477.5807 in magnitude; the fifth
// decimal rounds half away from zero.  Raises ConversionError.
int64_t TextToCurrency(std::string_view text, const FormatSettings& fs);
long double CurrencyToFloat(int64_t currency);

// Decimal text, optional sign, to a 32-bit integer.  Raises ConversionError.
int32_t TextToInt(std::string_view text);

} // namespace platform
