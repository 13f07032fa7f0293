// The wrappers over Qt widgets: the behaviours the windows rely on.
#include "platform/Controls.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

#include "platform/Exception.h"
#include "platform/Memo.h"
#include "platform/PageControl.h"
#include "platform/RadioGroup.h"
#include "platform/SpinEdit.h"
#include "tests/platform/QtTestApp.h"

using namespace platform;

namespace {

// Base subobjects are constructed before the window member and destroyed after it, so whatever
// AppFirst sets up outlives every widget a test builds as a child of window.
struct Form : ::testing::Test, qttest::AppFirst {
    QWidget window;
};

// ---- spin edit --------------------------------------------------------------

struct ValueCase {
    const char* text;
    int value;
};

// Value parses the text as a signed decimal int and does not clamp it. 50 and 20000 come back as
// typed, and surrounding spaces and a plus sign are accepted. Empty or sign-only text, trailing
// junk, hex prefixes and anything past the int32 range all read as the minimum, 100.
TEST_F(Form, SpinEditValueIsItsTextReadAsDecimal)
{
    TSpinEdit s(&window, "SpinEditRefresh", 0, 0, 74, 26);
    s.SetMinValue(100);
    s.SetMaxValue(10000);
    const ValueCase cases[] = {
        {"1000", 1000}, {"50", 50},        {"20000", 20000}, {"-7", -7},           {"+12", 12}, {" 42 ", 42},
        {"", 100},      {"-", 100},        {"12a", 100},     {"0x10", 100},        {"$10", 100},
        {"2147483647", 2147483647},        {"2147483648", 100}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        s.SetText(c.text);
        EXPECT_EQ(s.Value(), c.value) << "text '" << c.text << "'";
    }
}

// SetValue clamps to the range: with the maximum at 4, 9 becomes "4", and -3 becomes "0", so the
// lower bound in effect is 0. SetText stands for typing and is not clamped here.
TEST_F(Form, SpinEditSetValueAppliesTheRangeButTypedTextWaitsForFocusExit)
{
    TSpinEdit s(&window, "SpinEditSlave", 0, 0, 48, 26);
    s.SetMaxValue(4);
    s.SetValue(9);
    EXPECT_EQ(s.Text(), "4");
    s.SetValue(-3);
    EXPECT_EQ(s.Text(), "0");
    s.SetText("9");  // as typed
    EXPECT_EQ(s.Value(), 9);
}

struct FocusCase {
    int min, max;
    const char* typed;
    const char* after;
};

TEST_F(Form, SpinEditBringsTheValueIntoRangeWhenItLosesTheFocus)
{
    // In every row empty text becomes the minimum. Rows whose minimum equals their maximum (0..0
    // and 7..7) keep out-of-range text as typed, so such a range does not clamp.
    const FocusCase cases[] = {
        {100, 10000, "50", "100"},  {100, 10000, "20000", "10000"}, {100, 10000, "", "100"},
        {100, 10000, "500", "500"}, {100, 10000, "-5", "100"},      {0, 0, "-12345", "-12345"},
        {0, 0, "", "0"},            {7, 7, "99", "99"},
    };
    TSpinEdit s(&window, "SpinEditRefresh", 0, 0, 74, 26);
    TButton b(&window, "Button1", "Init", 100, 0, 75, 25);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& c : cases) {
        s.SetMinValue(c.min);
        s.SetMaxValue(c.max);
        s.setFocus();
        // Focus arrives through the event loop, so the test waits for it. Without focus there
        // would be no focus-out to trigger the clamp.
        ASSERT_TRUE(qttest::RunUntil([&] { return s.hasFocus(); }));
        s.SetText(c.typed);
        EXPECT_EQ(s.Text(), c.typed);
        // A click on a button takes the focus first, so the value is in
        // range before the button's handler runs.
        std::string seenByButton;
        b.OnClick = [&] { seenByButton = s.Text(); };
        // Pressing the button moves focus away from the spin edit, so its focus-out clamp runs
        // before OnClick and seenByButton already holds the clamped text.
        QTest::mouseClick(&b, Qt::LeftButton);
        EXPECT_EQ(s.Text(), c.after) << c.min << ".." << c.max << " typed '" << c.typed << "'";
        EXPECT_EQ(seenByButton, c.after);
    }
}

TEST_F(Form, SpinEditCallsOnChangeAtEveryChangeOfItsText)
{
    TSpinEdit s(&window, "SpinEditRefresh", 0, 0, 74, 26);
    s.SetMinValue(100);
    s.SetMaxValue(10000);
    s.SetValue(1000);
    std::vector<int> seen;
    s.OnChange = [&] { seen.push_back(s.Value()); };
    window.show();
    s.setFocus();
    s.SetText("");
    QTest::keyClicks(&s, "50");
    // Clearing the text fires once with Value 100, since empty reads as the minimum. Each
    // keystroke then fires again, and 5 and 50 are reported unclamped while the edit still has
    // focus.
    EXPECT_EQ(seen, (std::vector<int>{100, 5, 50}));
    seen.clear();
    s.SetValue(1000);
    s.SetValue(1000);  // the same text: no change
    EXPECT_EQ(seen, (std::vector<int>{1000}));
}

TEST_F(Form, SpinEditTakesOnlyDigitsAndSigns)
{
    TSpinEdit s(&window, "SpinEditAdr", 0, 0, 81, 26);
    window.show();
    s.setFocus();
    s.SetText("");
    QTest::keyClicks(&s, "1x2.-3");
    // Characters are filtered one at a time: letters and the dot are dropped, but a minus is kept
    // even in mid-number.
    EXPECT_EQ(s.Text(), "12-3");
}

TEST_F(Form, SpinEditArrowsStepByOneInsideTheRange)
{
    TSpinEdit s(&window, "SpinEditSlave", 0, 0, 48, 26);
    s.SetMaxValue(4);
    s.SetValue(3);
    // stepBy stops at the bounds instead of wrapping: at the maximum 4 it stays 4, and at 0 a step
    // down stays 0.
    s.stepBy(1);
    EXPECT_EQ(s.Value(), 4);
    s.stepBy(1);
    EXPECT_EQ(s.Value(), 4);
    s.SetValue(0);
    s.stepBy(-1);
    EXPECT_EQ(s.Value(), 0);
    window.show();
    s.setFocus();
    // The Up arrow goes through the same stepping, from 0 to 1.
    QTest::keyClick(&s, Qt::Key_Up);
    EXPECT_EQ(s.Value(), 1);
}

// ---- check box --------------------------------------------------------------

TEST_F(Form, CheckBoxClickRunsForUserAndCodeChangesOnlyWhenTheStateChanges)
{
    TCheckBox c(&window, "CheckBoxUDP", "UDP", 0, 0, 97, 17);
    int clicks = 0;
    c.OnClick = [&] { ++clicks; };
    // Setting the state it already has fires nothing. Only the change from unchecked to checked
    // counts as a click.
    c.SetChecked(false);
    EXPECT_EQ(clicks, 0);
    c.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    c.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    window.show();
    // The press lands 5 pixels from the left edge at mid height, on the box itself, so it toggles
    // back to unchecked and counts as the second click.
    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(5, c.height() / 2));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(c.Checked());
    EXPECT_EQ(c.Caption(), "UDP");
}

// ---- edit, label, button ----------------------------------------------------

TEST_F(Form, TextsAreCentralEuropeanEightBit)
{
    const std::string text = "P\xf8\xedkaz \x8a\x9e";  // "Příkaz Šž" in windows-1250
    TEdit e(&window, "EditIP", 0, 0, 112, 24);
    e.SetText(text);
    EXPECT_EQ(e.Text(), text);
    // Text hands back the original 8-bit bytes, while the Qt text holds the decoded Unicode
    // string.
    EXPECT_EQ(e.text(), QString::fromUtf8("Příkaz Šž"));
    TLabel l(&window, "Label1", text, 0, 0);
    EXPECT_EQ(l.Caption(), text);
    // The label is created without a size, so a positive width shows it sized itself to its
    // caption.
    EXPECT_GT(l.width(), 0);
    TButton b(&window, "Button1", text, 0, 0, 75, 25);
    EXPECT_EQ(b.Caption(), text);
    EXPECT_EQ(b.objectName(), "Button1");
    EXPECT_EQ(b.geometry(), QRect(0, 0, 75, 25));
}

TEST_F(Form, AFailureEscapingAnUnguardedHandlerStaysInTheControl)
{
    TButton b(&window, "Button1", "Init", 0, 0, 75, 25);
    b.OnClick = [] { throw Exception("boom"); };
    window.show();
    // The exception thrown by OnClick must not come out of mouseClick. The click returns normally.
    EXPECT_NO_FATAL_FAILURE(QTest::mouseClick(&b, Qt::LeftButton));
}

// ---- memo -------------------------------------------------------------------

TEST_F(Form, MemoIsALineContainer)
{
    TMemo m(&window, "Memo1");
    // The memo is also used through its MemoLines base. Calls through either view act on the same
    // text.
    platform::MemoLines& lines = m;
    EXPECT_EQ(lines.LineCount(), 0);
    // An empty line still counts, so the count is 1, not 0.
    lines.AddLine("");
    EXPECT_EQ(lines.LineCount(), 1);
    lines.AddLine("second");
    lines.AddLine("third");
    EXPECT_EQ(lines.LineCount(), 3);
    lines.DeleteLine(0);
    EXPECT_EQ(lines.LineCount(), 2);
    EXPECT_EQ(m.Line(0), "second");
    EXPECT_EQ(m.Line(1), "third");
    lines.DeleteLine(1);
    // Deleting the last line leaves no trailing newline behind.
    EXPECT_EQ(m.toPlainText(), "second");
    lines.DeleteLine(0);
    EXPECT_EQ(lines.LineCount(), 0);
    // Deleting from an empty memo throws Exception instead of doing nothing, and so does reading
    // index -1 further down.
    EXPECT_THROW(lines.DeleteLine(0), Exception);
    lines.AddLine("again");
    EXPECT_EQ(m.toPlainText(), "again");
    m.Clear();
    EXPECT_EQ(lines.LineCount(), 0);
    EXPECT_THROW(m.Line(-1), Exception);
}

TEST_F(Form, MemoShowsMarkupAndControlTextsAsPlainText)
{
    TMemo m(&window, "Memo1");
    m.AddLine("<b>bold</b> &amp; <a href=\"x\">link</a>");
    m.AddLine("\xe8\xed\x9a");  // "číš"
    // Tags and entities come back byte for byte, so AddLine inserts plain text rather than rich
    // text.
    EXPECT_EQ(m.Line(0), "<b>bold</b> &amp; <a href=\"x\">link</a>");
    EXPECT_EQ(m.document()->toPlainText(), QString::fromUtf8("<b>bold</b> &amp; <a href=\"x\">link</a>\nčíš"));
}

TEST_F(Form, MemoLooksAsDesigned)
{
    TMemo m(&window, "Memo1");
    EXPECT_EQ(m.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(m.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(m.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(m.font().fixedPitch());
    EXPECT_EQ(m.font().pixelSize(), 17);
    window.show();
    m.setFocus();
    QTest::keyClicks(&m, "ab");
    QTest::keyClick(&m, Qt::Key_Return);
    QTest::keyClicks(&m, "c");
    // Return does not start a new line: "ab", Return, "c" leaves one line, "abc".
    EXPECT_EQ(m.LineCount(), 1);
    EXPECT_EQ(m.Line(0), "abc");
}

TEST_F(Form, MemoKeepsAFiveHundredLineLogCheaply)
{
    TMemo m(&window, "Memo1");
    for (int i = 0; i < 2000; ++i) {
        if (m.LineCount() > 500)
            m.DeleteLine(0);
        m.AddLine("line " + std::to_string(i));
    }
    EXPECT_EQ(m.LineCount(), 501);
    EXPECT_EQ(m.Line(0), "line 1499");
    EXPECT_EQ(m.Line(500), "line 1999");
}

// ---- radio group ------------------------------------------------------------

TEST_F(Form, RadioGroupItemIndexAtOrAboveTheCountSelectsTheLastItem)
{
    TRadioGroup g(&window, "RadioGroupProv", "Operation state", 0, 0, 150, 120,
                  {"Ready", "Preparation", "Test", "Stop"});
    int clicks = 0;
    g.OnClick = [&] { ++clicks; };
    // -1 means no item is selected.
    EXPECT_EQ(g.ItemIndex(), -1);
    // Indexes at or above the item count (4 and 200) select the last item, 3. Any negative index
    // clears the selection.
    const std::pair<int, int> cases[] = {{0, 0}, {3, 3}, {4, 3}, {200, 3}, {1, 1}, {-1, -1}, {-5, -1}, {2, 2}};
    for (const auto& [set, expected] : cases) {
        g.SetItemIndex(set);
        EXPECT_EQ(g.ItemIndex(), expected) << "set " << set;
        int checked = -1, checkedCount = 0;
        const auto buttons = g.findChildren<QRadioButton*>();
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked()) {
                checked = i;
                ++checkedCount;
            }
        }
        EXPECT_EQ(checked, expected);
        EXPECT_LE(checkedCount, 1);
    }
    EXPECT_EQ(clicks, 5);  // only real changes: 4 and 200 after 3, -5 after -1 are none
    EXPECT_EQ(g.Item(3), "Stop");
    EXPECT_EQ(g.Caption(), "Operation state");
}

TEST_F(Form, RadioGroupArrangesItemsInColumns)
{
    TRadioGroup g(&window, "RadGrpHaseni", "System state", 0, 0, 210, 130,
                  {"a", "b", "c", "d", "e"}, 2);
    const auto buttons = g.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 5);
    // Five items in two columns put three (a, b, c) in the first column from top to bottom, with d
    // starting the second column level with a.
    EXPECT_EQ(buttons[0]->x(), buttons[2]->x());
    EXPECT_LT(buttons[0]->y(), buttons[1]->y());
    EXPECT_GT(buttons[3]->x(), buttons[0]->x());
    EXPECT_EQ(buttons[3]->y(), buttons[0]->y());
    for (auto* b : buttons)
        EXPECT_TRUE(g.rect().contains(b->geometry())) << b->text().toStdString();
}

// ---- page control -----------------------------------------------------------

TEST_F(Form, TabVisibleHidesAndShowsATabInItsPlace)
{
    TPageControl pc(&window, "PageControl1", 0, 0, 400, 300);
    TTabSheet a(pc, "Master", "Master");
    TTabSheet b(pc, "TabSheet2", "Communication");
    TTabSheet c(pc, "TabSheetSl1", "Slave 1");
    pc.SetActivePage(&b);
    EXPECT_EQ(pc.ActivePage(), &b);
    EXPECT_EQ(c.PageIndex(), 2);
    EXPECT_EQ(c.Caption(), "Slave 1");
    EXPECT_TRUE(c.TabVisible());
    // Hiding a tab keeps its page index and leaves the active page alone. Showing it again puts it
    // back at index 2.
    c.SetTabVisible(false);
    EXPECT_FALSE(c.TabVisible());
    EXPECT_EQ(c.PageIndex(), 2);
    EXPECT_EQ(pc.ActivePage(), &b);
    c.SetTabVisible(true);
    EXPECT_TRUE(c.TabVisible());
    EXPECT_EQ(pc.Page(2), &c);
    EXPECT_EQ(pc.PageCount(), 3);
}

} // namespace
