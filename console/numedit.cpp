#include "console/numedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStringEncoder>

#include <algorithm>

#include "platform/Cp1250.h"

namespace kelvora {

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kDel = 127;

// The widget's text as the 8-bit text of the system, one byte per
// character (also for a character outside the Basic Multilingual Plane) so
// that the widget's selection positions index it; '?' where the character
// set has none.
std::string ToAnsi(const QString& s)
{
    QStringEncoder enc("windows-1250");
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()));
    for (QChar c : s) {
        if (c.unicode() < 0x80) {
            out += static_cast<char>(c.unicode());
            continue;
        }
        const QByteArray b = enc.isValid() ? QByteArray(enc(QStringView(&c, 1))) : QByteArray();
        out += b.size() == 1 ? b.at(0) : '?';
    }
    return out;
}

const char* DefaultFormat(TNumberEditType t)
{
    switch (t) {
    case integervalue:
    case longintvalue:
    case wordvalue:
        return "0;-0";
    case floatingpointvalue:
        return "0.0E+00";
    case CurrencyValue:
        return "#,0";
    }
    return nullptr;
}

// A text of digits after one leading '-' is taken off: at most `width`
// characters, and at exactly `width` not above the largest magnitude.
bool DigitsWithin(const std::string& text, std::size_t width, const std::string& negMax, const std::string& posMax)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string rest = negative ? text.substr(1) : text;
    if (rest.size() > width)
        return false;
    // std::string compares characters as unsigned 8-bit codes.
    return rest.size() < width || rest.compare(negative ? negMax : posMax) <= 0;
}

// A context menu or a switch to another window leaves the field the
// window's focused control: losing the focus that way is no exit, and
// getting it back afterwards is no entry, so a paste from the menu or typing
// after a window switch goes where the caret is.
bool KeepsTheField(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

} // namespace

TNumberEdit::TNumberEdit(QWidget* owner)
    : QLineEdit(owner),
      beep_([] { QApplication::beep(); }),
      settings_([] { return platform::FormatSettings::System(); }),
      error_([this](const std::string& text) {
          QMessageBox::critical(window(), QGuiApplication::applicationDisplayName(), platform::FromCp1250(text));
      })
{
    entryRequired_ = floatingpointvalue;   // directly, not through the setter
    SetAlignment(taRightJustify);
    resize(121, 25);
    ApplyDefaultFormat();
    SetValue(0);
    Redisplay();
}

void TNumberEdit::SetEntryRequired(TNumberEditType type)
{
    entryRequired_ = type;
    ApplyDefaultFormat();
}

void TNumberEdit::ApplyDefaultFormat()
{
    if (const char* f = DefaultFormat(entryRequired_))
        displayFormat_ = f;
    Redisplay();
}

void TNumberEdit::SetDisplayFormat(const std::string& format)
{
    if (format == displayFormat_)
        return;
    displayFormat_ = format;
    Redisplay();
}

void TNumberEdit::SetValue(long double v)
{
    if (v < value_ || v > value_) {
        value_ = v;
        Redisplay();
    }
}

void TNumberEdit::SetAlignment(TAlignment a)
{
    alignment_ = a;
    Qt::Alignment h = Qt::AlignLeft;
    if (a == taRightJustify)
        h = Qt::AlignRight;
    else if (a == taCenter)
        h = Qt::AlignHCenter;
    setAlignment(h | Qt::AlignVCenter);
}

void TNumberEdit::Redisplay()
{
    const std::string text = platform::FormatFloat(displayFormat_, value_, settings_());
    // Display texts are nearly always plain ASCII, which needs no character
    // set converter (80 displays are redisplayed at every status reply).
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    setText(ascii ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : platform::FromCp1250(text));
}

void TNumberEdit::ParseText()
{
    const platform::FormatSettings fs = settings_();
    const std::string text = ToAnsi(this->text());
    // The sign of the number is any '-' or '('; a sign directly after an
    // 'E' is the exponent's, so that a text in scientific notation reads
    // back as the value it shows.
    bool negative = false;
    std::string taken;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '-' || c == '+') && i > 0 && text[i - 1] == 'E') {
            taken += c;
            continue;
        }
        if (c == '-' || c == '(')
            negative = true;
        if ((c >= '0' && c <= '9') || c == 'E' || c == fs.DecimalSeparator)
            taken += c;
    }
    try {
        long double v = 0;
        if (!taken.empty())
            v = entryRequired_ == CurrencyValue ? platform::CurrencyToFloat(platform::TextToCurrency(taken, fs))
                                                : platform::TextToFloat(taken, fs);
        value_ = negative ? -v : v;
    } catch (const platform::Exception&) {
        beep_();
    }
}

void TNumberEdit::CommitWithLimits()
{
    ParseText();
    if (!(value_ <= maxValue_))
        value_ = maxValue_;
    if (value_ < minValue_)
        value_ = minValue_;
    Redisplay();
}

bool TNumberEdit::WithinTypedLimit(const std::string& prospective)
{
    switch (entryRequired_) {
    case integervalue: {
        const int32_t v = platform::TextToInt(prospective);
        return v >= -32768 && v <= 32767;
    }
    case wordvalue:
        return platform::TextToInt(prospective) <= 65535;
    case longintvalue:
        return DigitsWithin(prospective, 10, "2147483648", "2147483647");
    case CurrencyValue:
        return DigitsWithin(prospective, 15, "922337203685477", "922337203685477");
    case floatingpointvalue:
        return true;
    }
    return false;
}

void TNumberEdit::KeyPress(int& key)
{
    if (key == kEnter) {
        ParseText();
        Redisplay();
        key = 0;
        return;
    }
    const unsigned char dec = static_cast<unsigned char>(settings_().DecimalSeparator);
    const bool digit = key >= '0' && key <= '9';
    const bool common = key == kBackspace || digit || key == kDel;
    bool accepted = false;
    switch (entryRequired_) {
    case integervalue:
    case longintvalue:
        accepted = common || key == '-';
        break;
    case floatingpointvalue:
        accepted = common || key == '-' || key == 'E' || key == dec;
        break;
    case wordvalue:
        accepted = common;
        break;
    case CurrencyValue:
        accepted = common || key == '-' || key == dec;
        break;
    }
    if (!accepted) {
        key = 0;
        return;
    }

    const std::string text = ToAnsi(this->text());
    const int cursor = cursorPosition();
    const std::size_t start = static_cast<std::size_t>(hasSelectedText() ? selectionStart() : cursor);
    const std::size_t end = static_cast<std::size_t>(hasSelectedText() ? selectionEnd() : cursor);
    const std::string selected = text.substr(std::min(start, text.size()), end - start);

    if (key == '-') {
        if (start != 0)
            key = 0;
        return;
    }
    if (key == dec) {
        const char d = static_cast<char>(dec);
        if (text.find(d) != std::string::npos && (start == end || selected.find(d) == std::string::npos))
            key = 0;
        return;
    }
    if (key == kBackspace || key == kDel)
        return;

    // Nothing goes in front of a leading minus sign unless the selection
    // takes that sign away.
    if (start == 0 && selected.find('-') == std::string::npos && !text.empty() && text[0] == '-') {
        key = 0;
        return;
    }
    std::string prospective = text;
    prospective.erase(start, end - start);
    prospective.insert(start, 1, static_cast<char>(key));
    if (!WithinTypedLimit(prospective))   // may raise a conversion error
        key = 0;
}

int TNumberEdit::FilterCharacter(const QString& t)
{
    int key = 0;
    if (t.size() == 1) {
        const std::string a = ToAnsi(t);
        key = static_cast<unsigned char>(a[0]);
        if (a[0] == '?' && t.at(0) != QLatin1Char('?'))
            key = 0;
    }
    try {
        KeyPress(key);
    } catch (const platform::Exception& ex) {
        key = 0;
        error_(ex.what());
    }
    return key;
}

void TNumberEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        int key = kEnter;
        KeyPress(key);
        e->accept();
        return;
    }
    // Keys without a character and shortcuts are the edit's own commands
    // (caret movement, clipboard); everything that types a character goes
    // through the filter.
    const QString t = e->text();
    if (t.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (FilterCharacter(t) == 0) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TNumberEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // Text an input method commits (dead keys, compose sequences) is typed
    // text: it goes through the filter one character at a time, each tested
    // against the text the characters before it made.  What is still being
    // composed is shown as the edit shows it.
    const QString commit = e->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    for (QChar c : commit) {
        switch (FilterCharacter(QString(c))) {
        case 0:
            break;
        case kBackspace:
            backspace();
            break;
        case kDel:
            del();
            break;
        default:
            insert(QString(c));
            break;
        }
    }
    QInputMethodEvent composing(e->preeditString(), e->attributes());
    QLineEdit::inputMethodEvent(&composing);
    e->accept();
}

void TNumberEdit::focusInEvent(QFocusEvent* e)
{
    if (!focusKept_)
        selectAll();
    focusKept_ = false;
    QLineEdit::focusInEvent(e);
}

void TNumberEdit::focusOutEvent(QFocusEvent* e)
{
    focusKept_ = KeepsTheField(e->reason());
    if (!focusKept_)
        CommitWithLimits();
    QLineEdit::focusOutEvent(e);
}

} // namespace kelvora
