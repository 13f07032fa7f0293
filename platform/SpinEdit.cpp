#include "platform/SpinEdit.h"

#include <QLineEdit>
#include <charconv>
#include <limits>

#include "platform/Controls.h"
#include "platform/Cp1250.h"

namespace platform {

namespace {

// A decimal integer with an optional sign, blanks around it allowed; false
// for anything else, also for a number outside 32 bits.
bool ParseDecimal(const QString& text, int& out)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    long long v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last)
        return false;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent, const char* name, int left, int top, int width, int height)
    : QAbstractSpinBox(parent)
{
    PlaceControl(*this, name, left, top, width, height);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { InvokeHandler(OnChange); });
}

int TSpinEdit::Value() const
{
    int v = 0;
    return ParseDecimal(lineEdit()->text(), v) ? v : min_;
}

int TSpinEdit::CheckValue(int value) const
{
    if (min_ == max_)
        return value;
    if (value < min_)
        return min_;
    if (value > max_)
        return max_;
    return value;
}

void TSpinEdit::SetValue(int value) { lineEdit()->setText(QString::number(CheckValue(value))); }

std::string TSpinEdit::Text() const { return ToCp1250(lineEdit()->text()); }
void TSpinEdit::SetText(const std::string& text) { lineEdit()->setText(FromCp1250(text)); }

void TSpinEdit::stepBy(int steps)
{
    const long long next = static_cast<long long>(Value()) + steps;
    const long long lo = std::numeric_limits<int>::min();
    const long long hi = std::numeric_limits<int>::max();
    SetValue(static_cast<int>(next < lo ? lo : next > hi ? hi : next));
    lineEdit()->selectAll();
}

QValidator::State TSpinEdit::validate(QString& input, int& /*pos*/) const
{
    for (const QChar c : input) {
        if (!(c.isDigit() || c == u'+' || c == u'-' || c == u' '))
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // A value outside the range is replaced by its limit; a text that is no
    // number stands for the minimum and is replaced by it, so the control
    // always shows what it counts as.
    int v = 0;
    const bool isNumber = ParseDecimal(lineEdit()->text(), v);
    if (!isNumber || CheckValue(v) != v)
        SetValue(isNumber ? v : min_);
    QAbstractSpinBox::focusOutEvent(event);
}

} // namespace platform
