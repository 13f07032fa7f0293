/*
 * Formats long double values through a pattern of '0'/'#' placeholders and parses decimal text
 * into long double, four-decimal fixed-point currency and 32-bit integers, all with the separators
 * of a FormatSettings. Every formatted value starts from ToDecimal's 18 significant digits, which
 * Decimal::Round rounds half away from zero. FormatFloat scans each ';' section into a Section of
 * tokens once, and FormatSection lays the rounded digits out along those tokens. FormatGeneral
 * serves an empty format and any value with more than 18 integer digits. The three floating-point
 * parsers share ParseDecimalText, which splits text into sign, digits, count of decimals and
 * exponent, so none of them depends on the process locale.
 */
#include "platform/FloatFormat.h"

#include <QLocale>
#include <QString>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <vector>

namespace platform {

namespace {

// One character of the user's locale in the 8-bit character set of the
// system's texts; `fallback` when it has no such character.
char LocaleChar(const QString& s, char fallback)
{
    // An empty string or a separator of several characters cannot be one byte, so the fallback is
    // used.
    if (s.size() != 1)
        return fallback;
    const char16_t c = s.at(0).unicode();
    if (c > 0 && c < 0x80)
        return static_cast<char>(c);
    // Both no-break spaces become the single byte 0xA0.
    if (c == 0x00A0 || c == 0x202F)   // (narrow) no-break space
        return static_cast<char>(0xA0);
    return fallback;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A finite value >= 0 as decimal digits: digits[0] has the place value
// 10^(point-1).  No leading or trailing zeros; zero has no digits.
struct Decimal {
    std::string digits;
    int point = 0;

    bool Zero() const { return digits.empty(); }
    // The digit at place value 10^q.
    char At(int q) const
    {
        // E.g. 12.3 is digits "123" with point 2: At(1) is '1', At(-1) is '3', and At(5) or At(-3)
        // fall outside and give '0'.
        const int i = point - 1 - q;
        return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    }
    void Trim()
    {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        if (digits.empty())
            point = 0;
    }
    // Keep `keep` digits from the left, rounding half away from zero.
    void Round(int keep)
    {
        if (keep >= static_cast<int>(digits.size()))
            return;
        // A negative keep happens when a fixed format rounds at a place below the first digit:
        // 0.0004 with two decimals has point -3 and keep -1, so it becomes zero.
        if (keep < 0) {
            digits.clear();
            point = 0;
            return;
        }
        // Only the first dropped digit decides. E.g. "1995" with keep 3 becomes "199", carries to
        // "200" and trims to "2" with point unchanged; "999" with keep 2 carries past the first
        // digit, so a '1' is inserted and point grows by one. With keep 0, 0.006 at two decimals
        // becomes 0.01.
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
                digits[static_cast<std::size_t>(i--)] = '0';
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[static_cast<std::size_t>(i)];
            }
        }
        Trim();
    }
};

// The 18 significant decimal digits of the value (as many as an 80-bit
// float holds), from which every rounding of the formatter starts.
Decimal ToDecimal(long double v)
{
    char buf[64];
    // One digit before the point and 17 after: 100 prints as "1.00000000000000000e+02", giving
    // digits "1" and point 3 after trimming.
    std::snprintf(buf, sizeof buf, "%.17Le", v);
    Decimal d;
    const char* p = buf;
    for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p)
        if (IsDigit(*p))
            d.digits += *p;
    const int exp = *p != '\0' ? std::atoi(p + 1) : 0;
    // Only a zero value has leading zeros; they all go, and Trim then resets point to 0, so zero
    // has no digits.
    std::size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    d.digits.erase(0, lead);
    d.point = exp + 1;
    d.Trim();
    return d;
}

// The general format: up to `precision` significant digits, no trailing
// zeros, scientific ("1.5E20", "1E-5") for very large and very small values.
std::string FormatGeneral(long double v, const FormatSettings& fs, int precision)
{
    // The sign is taken before rounding, but any value that rounds to zero still prints as plain
    // "0".
    const bool negative = std::signbit(v);
    Decimal d = ToDecimal(std::fabs(v));
    d.Round(precision);
    if (d.Zero())
        return "0";
    std::string out = negative ? "-" : "";
    const int exp10 = d.point - 1;
    // exp10 is the place of the first digit: 1.5e20 has exp10 20 and prints "1.5E20" at precision
    // 15; 0.00001 has exp10 -5 and stays fixed as "0.00001", while 0.000001 prints "1E-6".
    if (exp10 >= precision || exp10 < -5) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += fs.DecimalSeparator;
            out.append(d.digits, 1);
        }
        out += 'E';
        if (exp10 < 0)
            out += '-';
        out += std::to_string(std::abs(exp10));
        return out;
    }
    // Below 1 no integer place exists, so a single '0' stands before the separator; 0.0125 (digits
    // "125", point -1) prints "0.0125".
    if (d.point <= 0)
        out += '0';
    for (int q = d.point - 1; q >= 0; --q)
        out += d.At(q);
    if (static_cast<int>(d.digits.size()) > d.point) {
        out += fs.DecimalSeparator;
        for (int q = -1; q >= d.point - static_cast<int>(d.digits.size()); --q)
            out += d.At(q);
    }
    return out;
}

enum class Tok { Literal, IntDigit, DecDigit, Point, Exponent };

struct Token {
    Tok kind;
    char c = 0;   // the literal, or the placeholder '0' / '#'
    int index = 0; // placeholder index within its part
};

// One section of a format, scanned once into tokens and counts.
struct Section {
    std::vector<Token> tokens;
    int intCount = 0;       // integer placeholders
    int minInt = 0;         // integer digits always shown (from the first '0')
    int decCount = 0;       // decimal placeholders
    int minDec = 0;         // decimals always shown (up to the last '0')
    bool thousands = false;
    bool scientific = false;
    int expDigits = 0;

    explicit Section(std::string_view f)
    {
        bool point = false;
        int firstIntZero = -1;
        for (std::size_t i = 0; i < f.size(); ++i) {
            const char c = f[i];
            // Only an upper-case 'E' followed by '+' and at least one '0' starts the exponent;
            // "E-0", 'e' or a lone 'E' stay literals.
            if (!scientific && c == 'E' && i + 2 < f.size() && f[i + 1] == '+' && f[i + 2] == '0') {
                scientific = true;
                // i lands on the first '0'; after counting the zeros it is stepped back one so the
                // loop's increment reaches the character after them.
                i += 2;
                while (i < f.size() && f[i] == '0') {
                    ++expDigits;
                    ++i;
                }
                --i;
                tokens.push_back({Tok::Exponent});
            } else if (scientific) {
                tokens.push_back({Tok::Literal, c});
            } else if (c == '0' || c == '#') {
                if (!point) {
                    if (c == '0' && firstIntZero < 0)
                        firstIntZero = intCount;
                    tokens.push_back({Tok::IntDigit, c, intCount++});
                } else {
                    tokens.push_back({Tok::DecDigit, c, decCount++});
                    if (c == '0')
                        minDec = decCount;
                }
            } else if (c == '.' && !point) {
                point = true;
                tokens.push_back({Tok::Point});
            } else if (c == ',') {
                // Where a ',' stands does not matter; it only switches on grouping in threes.
                thousands = true;
            } else {
                tokens.push_back({Tok::Literal, c});
            }
        }
        // E.g. "#,##0" has four integer placeholders with its first '0' at index 3, so one integer
        // digit is always shown.
        minInt = firstIntZero < 0 ? 0 : intCount - firstIntZero;
    }
};

// Formats a value >= 0 with one section; nullopt when the value has more
// integer digits than the formatter shows in fixed notation.
std::optional<std::string> FormatSection(const Section& s, long double v, const FormatSettings& fs)
{
    // The caller passes the magnitude; signs are handled in FormatFloat.
    Decimal d = ToDecimal(v);
    std::string intDigits;   // most significant first, no leading zeros
    std::string frac;        // exactly decCount digits
    int exponent = 0;
    if (s.scientific) {
        // E.g. 12345 with "0.00E+00": Round(3) gives "123" with point 5, the exponent is 5 - 1 =
        // 4, and the output is "1.23E+04".
        const int significant = std::max(s.intCount + s.decCount, 1);
        d.Round(significant);
        if (!d.Zero())
            exponent = d.point - s.intCount;
        for (int i = 0; i < s.intCount + s.decCount; ++i) {
            const char digit = i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
            (i < s.intCount ? intDigits : frac) += digit;
        }
        // Only a zero value yields leading zeros here; the minInt padding below puts back as many
        // as the format asks for.
        std::size_t lead = 0;
        while (lead < intDigits.size() && intDigits[lead] == '0')
            ++lead;
        intDigits.erase(0, lead);
    } else {
        // Keeping point + decCount digits rounds at the last decimal placeholder: 2.5 with "0"
        // keeps one digit and, the dropped digit being '5', gives 3.
        d.Round(d.point + s.decCount);
        // More than 18 integer digits exceed what ToDecimal holds; the caller falls back to the
        // general format.
        if (d.point > 18)
            return std::nullopt;
        for (int q = d.point - 1; q >= 0; --q)
            intDigits += d.At(q);
        for (int i = 1; i <= s.decCount; ++i)
            frac += d.At(-i);
    }
    if (static_cast<int>(intDigits.size()) < s.minInt)
        intDigits.insert(0, static_cast<std::size_t>(s.minInt) - intDigits.size(), '0');

    // Decimals are shown up to the last nonzero one but never fewer than minDec: "0.0##" shows
    // "500" as one decimal and "120" as two.
    int shownDec = s.minDec;
    for (int i = static_cast<int>(frac.size()); i > shownDec; --i)
        if (frac[static_cast<std::size_t>(i - 1)] != '0') {
            shownDec = i;
            break;
        }

    const int intLen = static_cast<int>(intDigits.size());
    // In scientific notation too the separators group the integer part.
    const bool groups = s.thousands;
    std::string out;
    // Digits are addressed by place value q from the right; a separator follows each digit whose
    // place is a positive multiple of 3, so 1234567 becomes "1,234,567".
    auto emitInt = [&](int q) {
        out += intDigits[static_cast<std::size_t>(intLen - 1 - q)];
        if (groups && q > 0 && q % 3 == 0)
            out += fs.ThousandSeparator;
    };
    auto emitAllInt = [&](int downTo) {
        for (int q = intLen - 1; q >= downTo; --q)
            emitInt(q);
    };
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Tok::Literal:
            out += t.c;
            break;
        case Tok::IntDigit: {
            // E.g. 123 with "#0": the first placeholder maps to q 1 and emits "12", the second
            // emits "3". A later placeholder whose place the value lacks emits nothing, so 5 with
            // "##" gives "5".
            const int q = s.intCount - 1 - t.index;
            if (t.index == 0)
                emitAllInt(q);   // the first placeholder takes the excess digits
            else if (q < intLen)
                emitInt(q);
            break;
        }
        case Tok::Point:
            // Without integer placeholders the integer digits still appear, just before the
            // separator.
            if (s.intCount == 0)
                emitAllInt(0);
            // The separator appears only when a decimal follows: 3 with "0.##" gives "3".
            if (shownDec > 0)
                out += fs.DecimalSeparator;
            break;
        case Tok::DecDigit:
            if (t.index < shownDec)
                out += frac[static_cast<std::size_t>(t.index)];
            break;
        case Tok::Exponent: {
            out += 'E';
            out += exponent < 0 ? '-' : '+';
            std::string e = std::to_string(std::abs(exponent));
            if (static_cast<int>(e.size()) < s.expDigits)
                e.insert(0, static_cast<std::size_t>(s.expDigits) - e.size(), '0');
            out += e;
            break;
        }
        }
    }
    return out;
}

// The parts of a decimal text: sign, the significant digits as written,
// how many of them follow the decimal separator, and the exponent.
struct DecimalText {
    bool negative = false;
    std::string digits;
    long fracDigits = 0;
    long exponent = 0;
};

// Only spaces are trimmed, thousands separators are not accepted, and at least one digit is
// required, so ".5" and "5." parse but "." does not. After the digits only an exponent with at
// least one digit may follow.
bool ParseDecimalText(std::string_view text, const FormatSettings& fs, DecimalText& out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    std::size_t end = n;
    while (end > i && text[end - 1] == ' ')
        --end;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        out.negative = text[i++] == '-';
    bool point = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            out.digits += c;
            if (point)
                ++out.fracDigits;
        } else if (c == fs.DecimalSeparator && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (out.digits.empty())
        return false;
    if (i < end) {
        if (text[i] != 'E' && text[i] != 'e')
            return false;
        ++i;
        bool expNegative = false;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i == end)
            return false;
        long e = 0;
        for (; i < end; ++i) {
            if (!IsDigit(text[i]))
                return false;
            // The exponent stops growing past a million, so the long cannot overflow on a long run
            // of digits.
            if (e < 1000000)
                e = e * 10 + (text[i] - '0');
        }
        out.exponent = expNegative ? -e : e;
    }
    return true;
}

// Created once; strtold_l with the C locale reads the rebuilt text the same way whatever
// LC_NUMERIC the process has.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

[[noreturn]] void NotFloat(std::string_view text)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

} // namespace

FormatSettings FormatSettings::System()
{
    // The system locale is read on every call; a separator that is not one byte falls back to '.'
    // or ','.
    const QLocale locale = QLocale::system();
    FormatSettings fs;
    fs.DecimalSeparator = LocaleChar(locale.decimalPoint(), '.');
    fs.ThousandSeparator = LocaleChar(locale.groupSeparator(), ',');
    return fs;
}

std::string FormatFloat(std::string_view format, long double value, const FormatSettings& fs)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // An empty format gives the general form with 15 significant digits.
    if (format.empty())
        return FormatGeneral(value, fs, 15);

    // Only the first two sections count; text after a second ';' is ignored, and an empty second
    // section counts as none.
    const std::size_t split = format.find(';');
    const Section positive(format.substr(0, split));
    std::optional<Section> negativeSection;
    if (split != std::string_view::npos) {
        std::string_view rest = format.substr(split + 1);
        rest = rest.substr(0, rest.find(';'));
        if (!rest.empty())
            negativeSection.emplace(rest);
    }

    const bool negative = value < 0;
    const long double magnitude = std::fabs(value);
    const Section& section = negative && negativeSection ? *negativeSection : positive;
    std::optional<std::string> f = FormatSection(section, magnitude, fs);
    if (!f)
        return FormatGeneral(value, fs, 15);
    // A negative value keeps its sign, or its section, also when it rounds
    // to zero.
    if (!negative || negativeSection)
        return *f;
    // Without a second section the first one formats the magnitude, so -0.04 with "0.0" gives
    // "-0.0".
    return "-" + *f;
}

long double TextToFloat(std::string_view text, const FormatSettings& fs)
{
    DecimalText d;
    if (!ParseDecimalText(text, fs, d))
        NotFloat(text);
    // The text is rebuilt without a decimal separator: "-12.5e3" has digits "125", one decimal and
    // exponent 3, giving "-125e2".
    std::string c = d.negative ? "-" : "";
    c += d.digits;
    c += 'e';
    c += std::to_string(d.exponent - d.fracDigits);
    errno = 0;
    char* end = nullptr;
    const long double v = strtold_l(c.c_str(), &end, CLocale());
    // Only an overflow to infinity is refused; an underflowing value is returned as strtold_l
    // gives it.
    if (errno == ERANGE && std::isinf(v))
        NotFloat(text);
    return v;
}

int64_t TextToCurrency(std::string_view text, const FormatSettings& fs)
{
    DecimalText d;
    if (!ParseDecimalText(text, fs, d))
        NotFloat(text);
    constexpr uint64_t limit = 9223372036854775807ULL;
    std::string digits = d.digits;
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    if (digits.empty())
        return 0;

    // value × 10000 = digits × 10^shift
    const long shift = d.exponent - d.fracDigits + 4;
    std::string whole;
    bool roundUp = false;
    if (shift >= 0) {
        // 19 decimal digits always fit in uint64_t; the limit check below decides whether they fit
        // int64_t.
        if (static_cast<long>(digits.size()) + shift > 19)
            NotFloat(text);
        whole = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const std::size_t drop = static_cast<std::size_t>(-shift);
        // With more than one digit place below the units of value × 10000, the rounding digit is
        // zero and the result is 0.
        if (drop > digits.size() + 1)
            return 0;
        // Padding to drop + 1 digits keeps at least one digit in whole and one rounding digit:
        // "0.00005" has digits "5" and drop 1, becomes "05", and rounds up to 1.
        if (digits.size() < drop + 1)
            digits.insert(0, drop + 1 - digits.size(), '0');
        whole = digits.substr(0, digits.size() - drop);
        roundUp = digits[digits.size() - drop] >= '5';
        lead = 0;
        while (lead + 1 < whole.size() && whole[lead] == '0')
            ++lead;
        whole.erase(0, lead);
        if (whole.size() > 19)
            NotFloat(text);
    }
    uint64_t v = 0;   // at most 19 digits: fits
    for (char c : whole)
        v = v * 10 + static_cast<unsigned>(c - '0');
    if (roundUp)
        ++v;
    // The limit is int64_t's maximum for both signs, so the lowest int64_t value is refused.
    if (v > limit)
        NotFloat(text);
    const int64_t s = static_cast<int64_t>(v);
    return d.negative ? -s : s;
}

long double CurrencyToFloat(int64_t currency)
{
    return static_cast<long double>(currency) / 10000.0L;
}

// Leading spaces are skipped but trailing ones fail, as does a text without digits such as "" or
// "-".
int32_t TextToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    auto fail = [&]() -> int32_t {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    };
    if (i == text.size())
        return fail();
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return fail();
        v = v * 10 + (text[i] - '0');
        // Accumulating in int64_t and stopping just above 2^31 keeps the sum from overflowing;
        // 2147483648 passes only when it is negated below.
        if (v > 2147483648LL)
            return fail();
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return fail();
    return static_cast<int32_t>(v);
}

} // namespace platform
