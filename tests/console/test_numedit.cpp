/*
 * Drives the numeric entry control through its setters, simulated key clicks, input-method commits
 * and synthetic focus events, then checks the text it shows and the value it holds. The fixture
 * replaces the platform hooks with lambdas: one counts beeps, one collects error texts, and one
 * supplies a decimal separator that a test can change between keys. Most tests follow the same
 * order. They choose the entry type or display format, place a text and caret with Prepare, type
 * or send events, and then compare text, Value, beeps and errors. Parameterized suites hold tables
 * for digit limits, focus-exit clamping, input-method commits and parsing.
 */
#include "console/numedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using kelvora::TNumberEdit;
using kelvora::TNumberEditType;

namespace {

// One control with its platform operations recorded: beeps, error boxes, and
// a decimal separator the test chooses.
class NumEdit : public ::testing::Test {
protected:
    // Each test gets a fresh control. The three hooks capture this fixture, so the counters belong
    // to the running test. The separator lambda reads decimal on every call, so changing decimal
    // after SetUp takes effect at the next key.
    void SetUp() override
    {
        edit = std::make_unique<TNumberEdit>();
        edit->SetBeep([this] { ++beeps; });
        edit->SetFormatSettingsSource([this] { return platform::FormatSettings{decimal, ','}; });
        edit->SetErrorHandler([this](const std::string& t) { errors.push_back(t); });
    }

    // The control set to `type`, holding `text` with the caret at its end.
    void Prepare(TNumberEditType type, const QString& text)
    {
        // SetEntryRequired comes first because it resets the display format and redisplays the
        // value. That would overwrite a text placed before it, as the junk case in
        // EntryTypeResetsTheFormatEveryTime shows.
        edit->SetEntryRequired(type);
        edit->setText(text);
        // With the caret at the end, typed keys append. Tests that need another position move the
        // caret after Prepare.
        edit->setCursorPosition(static_cast<int>(text.size()));
    }
    QString Type(const char* keys)
    {
        // Each character goes in as its own key press and release, so the key filter judges it
        // against the text left by the previous character.
        QTest::keyClicks(edit.get(), keys);
        return edit->text();
    }
    void Focus(QEvent::Type t, Qt::FocusReason reason)
    {
        // The synthetic event goes straight to the control without moving real focus. The
        // control's focus handlers therefore see the chosen reason even though no window is shown.
        QFocusEvent e(t, reason);
        QApplication::sendEvent(edit.get(), &e);
    }

    std::unique_ptr<TNumberEdit> edit;
    int beeps = 0;
    std::vector<std::string> errors;
    // Decimal separator handed to the control. Tests switch it to ',' to check that the separator
    // is read per key.
    char decimal = '.';
};

TEST_F(NumEdit, CreationDefaults)
{
    // A local control with no hooks installed, so these are the values of a plain construction.
    // The initial text is the default format applied to Value 0.
    TNumberEdit fresh;
    EXPECT_EQ(fresh.EntryRequired(), kelvora::floatingpointvalue);
    EXPECT_EQ(fresh.DisplayFormat(), "0.0E+00");
    EXPECT_EQ(fresh.Value(), 0.0L);
    EXPECT_EQ(fresh.MinValue(), 0.0L);
    EXPECT_EQ(fresh.MaxValue(), 0.0L);
    EXPECT_EQ(fresh.Alignment(), kelvora::taRightJustify);
    EXPECT_TRUE(fresh.alignment() & Qt::AlignRight);
    EXPECT_EQ(fresh.width(), 121);
    EXPECT_EQ(fresh.height(), 25);
    EXPECT_EQ(fresh.text(), "0.0E+00");
}

TEST_F(NumEdit, EntryTypeResetsTheFormatEveryTime)
{
    edit->SetDisplayFormat("0.000");
    edit->SetValue(12.5L);
    EXPECT_EQ(edit->text(), "12.500");
    // 12.5 under the integer format "0;-0" shows as 13 while Value keeps 12.5. Changing the type
    // reformats the display and never rounds the stored value.
    edit->SetEntryRequired(kelvora::integervalue);
    EXPECT_EQ(edit->DisplayFormat(), "0;-0");
    EXPECT_EQ(edit->text(), "13");
    EXPECT_EQ(edit->Value(), 12.5L);

    edit->SetDisplayFormat("0.000");
    // Setting the same type again still resets a changed format, so the reset does not depend on
    // the type changing.
    edit->SetEntryRequired(kelvora::integervalue);
    EXPECT_EQ(edit->DisplayFormat(), "0;-0");

    const std::pair<TNumberEditType, const char*> defaults[] = {
        {kelvora::longintvalue, "0;-0"},
        {kelvora::floatingpointvalue, "0.0E+00"},
        {kelvora::wordvalue, "0;-0"},
        {kelvora::CurrencyValue, "#,0"},
    };
    // Each type brings its own default format. The loop switches type row by row, so each check
    // also shows that the previous type's format is gone.
    for (const auto& [type, format] : defaults) {
        edit->SetEntryRequired(type);
        EXPECT_EQ(edit->DisplayFormat(), format) << int(type);
    }
    // The type's reset also redisplays: a typed text is replaced.
    edit->setText("junk");
    // Value is still 12.5, and "#,0" rounds it to 13 for display, replacing the typed text.
    edit->SetEntryRequired(kelvora::CurrencyValue);
    EXPECT_EQ(edit->text(), "13");
}

TEST_F(NumEdit, SetValueRedisplaysOnlyOnAChange)
{
    edit->SetDisplayFormat("00.000 V");
    edit->SetValue(1.234L);
    EXPECT_EQ(edit->text(), "01.234 V");

    // The text is changed behind the control's back. An equal SetValue must leave it, which proves
    // that no redisplay happened.
    edit->setText("typed by the user");
    edit->SetValue(1.234L);
    EXPECT_EQ(edit->text(), "typed by the user");

    // A NaN on either side counts as equal.
    edit->SetValue(std::numeric_limits<long double>::quiet_NaN());
    EXPECT_EQ(edit->text(), "typed by the user");
    // The NaN counted as equal, so it was not stored either.
    EXPECT_EQ(edit->Value(), 1.234L);

    // A different value redisplays with the current format: 2.5 under "00.000 V" gives "02.500 V".
    edit->SetValue(2.5L);
    EXPECT_EQ(edit->text(), "02.500 V");

    // SetDisplayFormat likewise does nothing for an equal format.
    edit->setText("typed");
    edit->SetDisplayFormat("00.000 V");
    EXPECT_EQ(edit->text(), "typed");
    // A different format redisplays the stored 2.5 at once.
    edit->SetDisplayFormat("0.0");
    EXPECT_EQ(edit->text(), "2.5");
}

TEST_F(NumEdit, SetValueAppliesNoLimit)
{
    // MinValue and MaxValue are both still 0. SetValue stores 1e6 anyway; the limits act only on a
    // focus exit, as the exit tests show.
    edit->SetDisplayFormat("0");
    edit->SetValue(1e6L);
    EXPECT_EQ(edit->Value(), 1e6L);
    EXPECT_EQ(edit->text(), "1000000");
}

// Each probe character typed into an empty field; the field keeps what the
// key filter of the type lets through.
TEST_F(NumEdit, AcceptedCharactersPerType)
{
    // Probes are digits, minus, both exponent letter cases, '.', '+', space, a letter, '(', ','
    // and '/'. With decimal '.', the ',' is not the separator, so no type accepts it. The type
    // cast from 7 accepts nothing at all.
    const char probes[] = "05-E.e+ a(,/";
    const std::pair<TNumberEditType, QString> accepted[] = {
        {kelvora::integervalue, "05-"},
        {kelvora::longintvalue, "05-"},
        {kelvora::floatingpointvalue, "05-E."},
        {kelvora::wordvalue, "05"},
        {kelvora::CurrencyValue, "05-."},
        {static_cast<TNumberEditType>(7), ""},
    };
    for (const auto& [type, chars] : accepted) {
        for (const char* p = probes; *p != '\0'; ++p) {
            // Each probe starts from an empty field, so no probe depends on an earlier one, for
            // example a minus that is only allowed at the start.
            Prepare(type, "");
            const char key[2] = {*p, 0};
            const QString expected = chars.contains(QLatin1Char(*p)) ? QString(QLatin1Char(*p)) : QString();
            EXPECT_EQ(Type(key), expected) << "type " << int(type) << " key '" << *p << "'";
        }
    }
    // No probe reaches the integer conversion that reports errors.
    EXPECT_TRUE(errors.empty());
}

TEST_F(NumEdit, EditingKeysPassForEveryType)
{
    // Casts 0 through 4 all let Backspace, Delete and End through, so editing keys bypass the
    // character filter. From "123", Backspace at the end gives "12", Delete at position 0 gives
    // "2", and End puts the caret at 1.
    for (int t = 0; t <= 4; ++t) {
        Prepare(static_cast<TNumberEditType>(t), "123");
        QTest::keyClick(edit.get(), Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), "12") << t;
        edit->setCursorPosition(0);
        QTest::keyClick(edit.get(), Qt::Key_Delete);
        EXPECT_EQ(edit->text(), "2") << t;
        QTest::keyClick(edit.get(), Qt::Key_End);
        EXPECT_EQ(edit->cursorPosition(), 1) << t;
    }
}

TEST_F(NumEdit, MinusOnlyAtTheStart)
{
    Prepare(kelvora::floatingpointvalue, "12");
    // A minus is refused at the end and in the middle of "12", and accepted only at caret position
    // 0.
    EXPECT_EQ(Type("-"), "12");
    edit->setCursorPosition(1);
    EXPECT_EQ(Type("-"), "12");
    edit->setCursorPosition(0);
    EXPECT_EQ(Type("-"), "-12");
    edit->setCursorPosition(0);
    EXPECT_EQ(Type("-"), "--12");   // no test at the start, also before a '-'
    // ParseText reads "--12" as -12, as the parse table also expects for "--5".
    edit->ParseText();
    EXPECT_EQ(edit->Value(), -12.0L);
}

TEST_F(NumEdit, NothingInFrontOfALeadingMinus)
{
    Prepare(kelvora::floatingpointvalue, "-12");
    edit->setCursorPosition(0);
    // With a leading '-', position 0 takes no digit: the digit would end up in front of the sign.
    EXPECT_EQ(Type("3"), "-12");
    edit->setSelection(0, 1);   // the '-' selected: the digit replaces it
    EXPECT_EQ(Type("3"), "312");
    // With the whole text selected, the digit replaces everything, sign included.
    edit->setText("-12");
    edit->setSelection(0, 3);
    EXPECT_EQ(Type("7"), "7");
}

TEST_F(NumEdit, OneDecimalSeparatorUnlessTheSelectionCoversIt)
{
    // A second separator is refused unless the selection, which the key replaces, contains the
    // existing one.
    Prepare(kelvora::floatingpointvalue, "1.5");
    EXPECT_EQ(Type("."), "1.5");
    edit->setSelection(0, 1);           // "1": no separator in the selection
    EXPECT_EQ(Type("."), "1.5");
    edit->setSelection(1, 2);           // ".5"
    // ".5" holds the separator, so the typed '.' replaces it and "1." remains.
    EXPECT_EQ(Type("."), "1.");
    edit->setText("1.5");
    edit->selectAll();
    EXPECT_EQ(Type("."), ".");

    // The separator is the locale's, read at every key.
    decimal = ',';
    // With ',' as the separator, '.' is refused, the first ',' is accepted and a second ',' is
    // refused. CurrencyValue follows the same separator.
    Prepare(kelvora::floatingpointvalue, "1");
    EXPECT_EQ(Type("."), "1");
    EXPECT_EQ(Type(","), "1,");
    EXPECT_EQ(Type(","), "1,");
    Prepare(kelvora::CurrencyValue, "2");
    EXPECT_EQ(Type(",5"), "2,5");
}

// One limit row: the entry type, the text typed before the last key, the last key, and whether
// that key is kept.
struct LimitRow {
    TNumberEditType type;
    const char* start;   // text before the last key
    const char* key;
    // True when the last key appears in the text, false when the text stays as it was.
    bool accepted;
};

void PrintTo(const LimitRow& r, std::ostream* os)
{
    *os << "type " << int(r.type) << " \"" << r.start << "\" + '" << r.key << "'";
}

class NumEditLimits : public NumEdit, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(NumEditLimits, LastKeyAgainstTheLimit)
{
    const LimitRow& r = GetParam();
    Prepare(r.type, "");
    // The start text is typed through the filter too. The ASSERT makes sure the filter kept all of
    // it; otherwise the row would test a different text.
    Type(r.start);
    ASSERT_EQ(edit->text(), r.start) << "the text before the last key";
    const QString expected = r.accepted ? QString(r.start) + r.key : QString(r.start);
    EXPECT_EQ(Type(r.key), expected);
    EXPECT_TRUE(errors.empty());
}

// Rows sit at the type bounds. 16-bit signed takes 32767 and -32768, unsigned takes 65535 with no
// minus, and 32-bit signed takes 2147483647 and -2147483648. Leading zeros still count:
// "0000000000"+"0" is refused although its value is 0, while "099999999"+"9" is kept. Currency
// sits at 922337203685477, the integer part of 9223372036854775807 divided by 10000, on both
// sides; a separator after 15 digits is still accepted. Floating point takes 22 digits.
INSTANTIATE_TEST_SUITE_P(Rows, NumEditLimits, ::testing::Values(
    LimitRow{kelvora::integervalue, "3276", "7", true},
    LimitRow{kelvora::integervalue, "3276", "8", false},
    LimitRow{kelvora::integervalue, "-3276", "8", true},
    LimitRow{kelvora::integervalue, "-3276", "9", false},
    LimitRow{kelvora::integervalue, "0000032767", "0", false},
    LimitRow{kelvora::wordvalue, "6553", "5", true},
    LimitRow{kelvora::wordvalue, "6553", "6", false},
    LimitRow{kelvora::wordvalue, "6553", "-", false},
    LimitRow{kelvora::longintvalue, "214748364", "7", true},
    LimitRow{kelvora::longintvalue, "214748364", "8", false},
    LimitRow{kelvora::longintvalue, "-214748364", "8", true},
    LimitRow{kelvora::longintvalue, "-214748364", "9", false},
    LimitRow{kelvora::longintvalue, "0000000000", "0", false},
    LimitRow{kelvora::longintvalue, "999999999", "9", false},
    LimitRow{kelvora::longintvalue, "099999999", "9", true},
    LimitRow{kelvora::CurrencyValue, "92233720368547", "7", true},
    LimitRow{kelvora::CurrencyValue, "92233720368547", "8", false},
    LimitRow{kelvora::CurrencyValue, "-92233720368547", "7", true},
    LimitRow{kelvora::CurrencyValue, "-92233720368547", "8", false},
    LimitRow{kelvora::CurrencyValue, "111111111111111", "1", false},
    LimitRow{kelvora::CurrencyValue, "-111111111111111", "1", false},
    LimitRow{kelvora::CurrencyValue, "111111111111111", ".", true},
    LimitRow{kelvora::floatingpointvalue, "123456789012345678901", "9", true}));

TEST_F(NumEdit, IntegerTypeRaisesForATextItCannotConvert)
{
    // "--5" cannot be converted as an integer, so the key is refused and one error text names the
    // whole candidate.
    Prepare(kelvora::integervalue, "--");
    EXPECT_EQ(Type("5"), "--");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'--5' is not a valid integer value");

    // With "0 V" the text is "3 V". A '1' at position 0 gives "13 V", which the integer check also
    // rejects, so a second error is reported and the text stays.
    edit->SetDisplayFormat("0 V");
    edit->SetValue(3);
    edit->setCursorPosition(0);
    Type("1");
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(edit->text(), "3 V");
}

TEST_F(NumEdit, EnterCommitsWithoutLimitsAndIsConsumed)
{
    // The spy shows that Enter is consumed: returnPressed never reaches QLineEdit's listeners.
    QSignalSpy returns(edit.get(), &QLineEdit::returnPressed);
    edit->SetDisplayFormat("00.000 V");
    edit->setText("");
    Type("123");
    // Enter parses "123" and redisplays it as "123.000 V" without applying MinValue or MaxValue.
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(edit->Value(), 123.0L);
    EXPECT_EQ(edit->text(), "123.000 V");
    EXPECT_EQ(returns.count(), 0);

    Focus(QEvent::FocusOut, Qt::TabFocusReason);   // MinValue = MaxValue = 0
    EXPECT_EQ(edit->Value(), 0.0L);
    EXPECT_EQ(edit->text(), "00.000 V");
}

TEST_F(NumEdit, FailedConversionBeepsAndShowsThePreviousValue)
{
    // "1.2.3" fails to parse. The control beeps, keeps Value 4.5 and redisplays it with the
    // format.
    edit->SetDisplayFormat("0.00");
    edit->SetValue(4.5L);
    edit->setText("1.2.3");
    QTest::keyClick(edit.get(), Qt::Key_Enter);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(edit->Value(), 4.5L);
    EXPECT_EQ(edit->text(), "4.50");

    // On focus exit the previous value goes through the limits.
    edit->SetMaxValue(100);
    edit->setText("1E2E3");
    Focus(QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(edit->Value(), 4.5L);
    EXPECT_EQ(edit->text(), "4.50");
}

// One exit row: the limits, the text typed after entry, and the value expected after the exit.
struct ExitRow {
    long double min, max;
    const char* typed;
    long double value;
};

void PrintTo(const ExitRow& r, std::ostream* os)
{
    *os << "min " << static_cast<double>(r.min) << " max " << static_cast<double>(r.max) << " \"" << r.typed << '"';
}

class NumEditExit : public NumEdit, public ::testing::WithParamInterface<ExitRow> {};

TEST_P(NumEditExit, FocusExitAppliesMaxThenMin)
{
    const ExitRow& r = GetParam();
    // MaxValue is applied first, then MinValue. When min exceeds max, as with 10 and 5, every
    // typed value ends at 10: 7 drops to 5, then rises to 10.
    edit->SetMinValue(r.min);
    edit->SetMaxValue(r.max);
    edit->SetDisplayFormat("0.0");
    // The entry selects the displayed "0.0", so the typed text replaces it instead of appending.
    Focus(QEvent::FocusIn, Qt::TabFocusReason);
    Type(r.typed);
    Focus(QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(edit->Value(), r.value);
    // The expected text comes from the same formatter with '.' as the separator.
    EXPECT_EQ(edit->text(), QString::fromStdString(platform::FormatFloat("0.0", r.value, {'.', ','})));
}

INSTANTIATE_TEST_SUITE_P(Rows, NumEditExit, ::testing::Values(
    ExitRow{0, 0, "123", 0},
    ExitRow{0, 0, "-123", 0},
    ExitRow{10, 5, "7", 10},
    ExitRow{10, 5, "-100", 10},
    ExitRow{-100, 100, "150", 100},
    ExitRow{-100, 100, "-150", -100},
    ExitRow{-100, 100, "50.5", 50.5L}));

TEST_F(NumEdit, UnorderedValueIsReplacedByMaxValue)
{
    // Every comparison with a NaN maximum is false. This row checks that the control copes with
    // that instead of keeping the typed 5.
    edit->SetMaxValue(std::numeric_limits<long double>::quiet_NaN());
    edit->SetMinValue(-1);
    edit->setText("5");
    Focus(QEvent::FocusOut, Qt::TabFocusReason);
    // 5 is not <= NaN: Value becomes NaN, which is not below MinValue either.
    EXPECT_TRUE(std::isnan(edit->Value()));
}

TEST_F(NumEdit, ContextMenuOrWindowSwitchIsNoExit)
{
    // Leaving for a popup or another window is no exit. The typed 77 is not parsed, and Value
    // stays 0.
    edit->SetDisplayFormat("0");
    edit->setText("77");
    Focus(QEvent::FocusOut, Qt::PopupFocusReason);
    Focus(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(edit->text(), "77");
    EXPECT_EQ(edit->Value(), 0.0L);
}

TEST_F(NumEdit, OnlyARealEntrySelectsTheWholeText)
{
    edit->SetDisplayFormat("00.000 V");
    edit->SetValue(1.5L);
    // Focus coming back from the field's own context menu or from another
    // window, after a focus loss that was no exit, is no entry: the caret and
    // the selection stay as they were.  Every other focus gain is one, also
    // the first activation of the window.
    struct Row {
        Qt::FocusReason lost;   // Qt::NoFocusReason: the field had no focus
        Qt::FocusReason gained;
        bool selects;
    };
    const Row rows[] = {
        {Qt::NoFocusReason, Qt::MouseFocusReason, true},
        {Qt::NoFocusReason, Qt::TabFocusReason, true},
        {Qt::NoFocusReason, Qt::BacktabFocusReason, true},
        {Qt::NoFocusReason, Qt::ShortcutFocusReason, true},
        {Qt::NoFocusReason, Qt::OtherFocusReason, true},
        {Qt::NoFocusReason, Qt::ActiveWindowFocusReason, true},
        {Qt::PopupFocusReason, Qt::PopupFocusReason, false},
        {Qt::ActiveWindowFocusReason, Qt::ActiveWindowFocusReason, false},
        {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason, false},
        {Qt::TabFocusReason, Qt::MouseFocusReason, true},
        {Qt::TabFocusReason, Qt::ActiveWindowFocusReason, true},
    };
    for (const Row& r : rows) {
        // For rows with a loss, focus is first given and then taken with that reason, so the
        // control records how it lost focus.
        if (r.lost != Qt::NoFocusReason) {
            Focus(QEvent::FocusIn, Qt::OtherFocusReason);
            Focus(QEvent::FocusOut, r.lost);
        }
        edit->SetValue(1.5L);   // a focus exit brought it to 0
        // The caret is put at 2 with no selection. A gain that is no entry must leave exactly this
        // state.
        edit->setCursorPosition(2);
        Focus(QEvent::FocusIn, r.gained);
        EXPECT_EQ(edit->selectedText(), r.selects ? "01.500 V" : "") << r.lost << " then " << r.gained;
        // 8 is the length of "01.500 V"; selecting the whole text leaves the caret at its end.
        EXPECT_EQ(edit->cursorPosition(), r.selects ? 8 : 2) << r.lost << " then " << r.gained;
        // A tab exit closes each row, so the next row starts after a real exit; it clamps Value to
        // 0, hence the SetValue above.
        Focus(QEvent::FocusOut, Qt::TabFocusReason);
    }
    // Typing after a real entry replaces the display.
    Focus(QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(Type("4"), "4");
}

// One input-method row: type, starting text, committed string, expected text, and expected beeps.
struct CommitRow {
    TNumberEditType type;
    const char* before;   // caret at the end
    QString commit;       // what the input method commits
    const char* after;
    int beeps;
};

void PrintTo(const CommitRow& r, std::ostream* os) { *os << "type " << int(r.type) << " commit " << r.commit.toStdString(); }

class NumEditInputMethod : public NumEdit, public ::testing::WithParamInterface<CommitRow> {};

// A text committed by an input method (a dead key, a compose sequence, a
// pasted candidate) passes the key filter character by character, as typed
// keys do.
TEST_P(NumEditInputMethod, CommittedTextPassesTheKeyFilter)
{
    const CommitRow& r = GetParam();
    Prepare(r.type, r.before);
    // The event carries only a commit string, with no preedit text.
    QInputMethodEvent e;
    e.setCommitString(r.commit);
    QApplication::sendEvent(edit.get(), &e);
    EXPECT_EQ(edit->text().toStdString(), r.after);
    EXPECT_EQ(beeps, r.beeps);
}

// Rejected characters never beep. "3a.5e" loses 'a' and the lowercase 'e'. A second '.' is
// refused. Neither "65536" nor "65537" fits the word limit. A minus is refused for the word type,
// and for integer it is refused after "12".
INSTANTIATE_TEST_SUITE_P(Rows, NumEditInputMethod, ::testing::Values(
    CommitRow{kelvora::floatingpointvalue, "1", QStringLiteral("2"), "12", 0},
    CommitRow{kelvora::floatingpointvalue, "1", QString::fromUtf8("\xC3\xA9"), "1", 0},   // e acute from a dead key
    CommitRow{kelvora::floatingpointvalue, "", QStringLiteral("3a.5e"), "3.5", 0},
    CommitRow{kelvora::floatingpointvalue, "1.5", QStringLiteral(".2"), "1.52", 0},
    CommitRow{kelvora::wordvalue, "6553", QStringLiteral("67"), "6553", 0},
    CommitRow{kelvora::wordvalue, "", QStringLiteral("-5"), "5", 0},
    CommitRow{kelvora::integervalue, "12", QStringLiteral("-3"), "123", 0}));

TEST_F(NumEdit, RealFocusChangeCommits)
{
    // A real window with two controls checks focus moved by Qt itself, not by synthetic events.
    QWidget window;
    auto* first = new TNumberEdit(&window);
    auto* second = new TNumberEdit(&window);
    second->move(0, 40);
    first->SetDisplayFormat("0");
    // A no-op beep replaces the default hook on the control that gets typed into.
    first->SetBeep([] {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 2000));
    EXPECT_EQ(first->selectedText(), "0");
    QTest::keyClicks(first, "42");
    EXPECT_EQ(first->text(), "42");
    // Tab moves focus to the second control. The first control's exit clamps 42 to its limits of 0
    // and 0, and the second control's entry selects its default text.
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, 2000));
    EXPECT_EQ(first->text(), "0");
    EXPECT_EQ(second->selectedText(), "0.0E+00");
}

// One parse row: type, text, whether ParseText should beep, and the value expected afterwards.
struct ParseRow {
    TNumberEditType type;
    const char* text;
    bool beeps;
    long double value;   // the value after ParseText (the previous one, 99, on a beep)
};

void PrintTo(const ParseRow& r, std::ostream* os) { *os << "type " << int(r.type) << " \"" << r.text << '"'; }

class NumEditParse : public NumEdit, public ::testing::WithParamInterface<ParseRow> {};

TEST_P(NumEditParse, TextToValue)
{
    const ParseRow& r = GetParam();
    edit->SetEntryRequired(r.type);
    // Value 99 is set first, so a failed parse can be seen to leave it.
    edit->SetValue(99);
    edit->setText(r.text);
    edit->ParseText();
    EXPECT_EQ(beeps, r.beeps ? 1 : 0);
    EXPECT_EQ(edit->Value(), r.value);
}

// Parsing ignores units and spaces, reads parentheses as negative and skips ',' when '.' is the
// separator. Texts without digits give 0 without a beep. Lowercase 'e' is not an exponent, so
// "1e3" joins its digits into 13. Two separators, two exponents or an exponent without digits beep
// and keep 99. The integer type keeps 12.7. Currency rounds to four decimals, and a value past the
// 64-bit range beeps.
INSTANTIATE_TEST_SUITE_P(Rows, NumEditParse, ::testing::Values(
    ParseRow{kelvora::floatingpointvalue, "-12.50 V", false, -12.5L},
    ParseRow{kelvora::floatingpointvalue, "(3)", false, -3},
    ParseRow{kelvora::floatingpointvalue, "(3.5)", false, -3.5L},
    ParseRow{kelvora::floatingpointvalue, "1,234", false, 1234},
    ParseRow{kelvora::floatingpointvalue, "12 Bar", false, 12},
    ParseRow{kelvora::floatingpointvalue, "V", false, 0},
    ParseRow{kelvora::floatingpointvalue, "-", false, 0},
    ParseRow{kelvora::floatingpointvalue, "", false, 0},
    ParseRow{kelvora::floatingpointvalue, "--5", false, -5},
    ParseRow{kelvora::floatingpointvalue, "+7", false, 7},
    ParseRow{kelvora::floatingpointvalue, "1e3", false, 13},
    // the exponent's sign is read as such
    ParseRow{kelvora::floatingpointvalue, "1.2E-03", false, 0.0012L},
    ParseRow{kelvora::floatingpointvalue, "-1.2E-03", false, -0.0012L},
    ParseRow{kelvora::floatingpointvalue, "1.2E+03", false, 1200},
    ParseRow{kelvora::floatingpointvalue, "1.2E03", false, 1200},
    ParseRow{kelvora::floatingpointvalue, "1.2.3", true, 99},
    ParseRow{kelvora::floatingpointvalue, "1E2E3", true, 99},
    ParseRow{kelvora::floatingpointvalue, "-1.2.3", true, 99},
    ParseRow{kelvora::floatingpointvalue, "E", true, 99},
    ParseRow{kelvora::integervalue, "12.7", false, 12.7L},
    ParseRow{kelvora::CurrencyValue, "12.34567", false, 12.3457L},
    ParseRow{kelvora::CurrencyValue, "-1,234.5", false, -1234.5L},
    ParseRow{kelvora::CurrencyValue, "9223372036854775808", true, 99}));

} // namespace
