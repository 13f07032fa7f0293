// The serial settings dialog, offscreen: it shows the settings it is given,
// returns what was chosen, and confirmed choices apply to the port at once.
#include "platform/ComPortDialog.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <functional>
#include <termios.h>
#include <unistd.h>

using namespace platform;

namespace {

// Finds a descendant of type W by object name. A missing child is recorded as a non-fatal failure
// that names it, and the null pointer is still returned to the caller.
template <class W>
W* Child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Selects the entry whose text matches exactly. ASSERT_GE returns only from this helper, so a test
// that calls it goes on after a missing entry, with the failure already recorded.
void Choose(QWidget& dialog, const char* combo, const char* text) {
    QComboBox* box = Child<QComboBox>(dialog, combo);
    const int i = box->findText(QString::fromLatin1(text));
    ASSERT_GE(i, 0) << combo << " has no " << text;
    box->setCurrentIndex(i);
}

// With the baud set to Custom, the rate spin box must be enabled and show 31250, so the edit is
// tied to the baud combo's selection.
TEST(ComPortDialog, ShowsTheGivenSettings) {
    ComSettings s;
    s.Port = "/dev/pts/42";
    s.Baud = BaudRate::Custom;
    s.CustomBaudRate = 31250;
    s.Data = DataBits::Seven;
    s.Stop = StopBits::OneAndHalf;
    s.Parity = ParityBits::Mark;
    s.Flow = FlowControl::Software;
    ComPortDialog d(s);
    EXPECT_EQ(d.windowTitle(), "Setup");
    EXPECT_EQ(Child<QComboBox>(d, "PortCombo")->currentText(), "/dev/pts/42");
    EXPECT_EQ(Child<QComboBox>(d, "BaudRateCombo")->currentText(), "Custom");
    EXPECT_TRUE(Child<QSpinBox>(d, "CustomBaudRateEdit")->isEnabled());
    EXPECT_EQ(Child<QSpinBox>(d, "CustomBaudRateEdit")->value(), 31250);
    EXPECT_EQ(Child<QComboBox>(d, "DataBitsCombo")->currentText(), "7");
    EXPECT_EQ(Child<QComboBox>(d, "StopBitsCombo")->currentText(), "1.5");
    EXPECT_EQ(Child<QComboBox>(d, "ParityCombo")->currentText(), "Mark");
    EXPECT_EQ(Child<QComboBox>(d, "FlowControlCombo")->currentText(), "Software");
    EXPECT_EQ(d.Settings(), s);  // untouched, it gives back what it got
}

TEST(ComPortDialog, ReturnsTheChoices) {
    ComSettings s;
    s.Dtr = true;  // not shown: kept
    ComPortDialog d(s);
    // Under a default-constructed ComSettings the custom rate edit starts disabled. Choosing
    // Custom below must enable it.
    EXPECT_FALSE(Child<QSpinBox>(d, "CustomBaudRateEdit")->isEnabled());
    QComboBox* port = Child<QComboBox>(d, "PortCombo");
    // Giving the edit focus and selecting all its text makes the typed keys replace the current
    // port name instead of being appended to it.
    port->setFocus();
    port->lineEdit()->selectAll();
    QTest::keyClicks(port->lineEdit(), "ttyUSB1");  // a typed name
    Choose(d, "BaudRateCombo", "Custom");
    EXPECT_TRUE(Child<QSpinBox>(d, "CustomBaudRateEdit")->isEnabled());
    Child<QSpinBox>(d, "CustomBaudRateEdit")->setValue(250000);
    Choose(d, "DataBitsCombo", "5");
    Choose(d, "StopBitsCombo", "2");
    Choose(d, "ParityCombo", "Even");
    Choose(d, "FlowControlCombo", "Hardware");

    // Starting from s keeps the fields the dialog does not show, such as Dtr, so the comparison
    // also proves they come back unchanged.
    ComSettings want = s;
    want.Port = "ttyUSB1";
    want.Baud = BaudRate::Custom;
    want.CustomBaudRate = 250000;
    want.Data = DataBits::Five;
    want.Stop = StopBits::Two;
    want.Parity = ParityBits::Even;
    want.Flow = FlowControl::Hardware;
    EXPECT_EQ(d.Settings(), want);

    // Back to a listed rate: the custom rate is no longer taken from the edit.
    Choose(d, "BaudRateCombo", "19200");
    EXPECT_EQ(d.Settings().Baud, BaudRate::Baud19200);
    // The custom rate falls back to the value the dialog was given, not the 250000 still held in
    // the disabled edit.
    EXPECT_EQ(d.Settings().CustomBaudRate, s.CustomBaudRate);
}

// Runs the dialog that ShowComPortDialog opens: act() gets it once it is up.
bool RunDialog(TComPort& port, const std::function<void(QDialog&)>& act) {
    // A zero-delay timer fires only once an event loop runs, which happens inside the modal loop
    // of ShowComPortDialog, so act finds the dialog already open. ASSERT_NE returns only from this
    // lambda.
    QTimer::singleShot(0, [act] {
        QDialog* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
        if (d->isVisible()) {  // act failed before closing it: do not hang
            ADD_FAILURE() << "the dialog was left open";
            d->reject();
        }
    });
    // Blocks until the dialog closes. The rows below expect false after Cancel and true after OK.
    return ShowComPortDialog(port);
}

QPushButton* Button(QDialog& d, QDialogButtonBox::StandardButton which) {
    return Child<QDialogButtonBox>(d, "Buttons")->button(which);
}

TEST(ComPortDialog, ConfirmedChoicesApplyAtOnceAndCancelChangesNothing) {
    // A pseudo-terminal gives the port a real tty to open by its ptsname path. The master end is
    // kept to read back the line settings the port applies.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    TComPort port;
    ComSettings s = port.Settings();
    s.Port = ::ptsname(master);
    port.SetSettings(s);
    port.Open();

    EXPECT_FALSE(RunDialog(port, [](QDialog& d) {
        Choose(d, "BaudRateCombo", "9600");
        QTest::mouseClick(Button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    }));
    // Cancel leaves the stored settings exactly as they were, even though the baud combo was
    // changed first.
    EXPECT_EQ(port.Settings(), s);

    EXPECT_TRUE(RunDialog(port, [](QDialog& d) {
        Choose(d, "BaudRateCombo", "9600");
        Choose(d, "StopBitsCombo", "2");
        QTest::mouseClick(Button(d, QDialogButtonBox::Ok), Qt::LeftButton);
    }));
    EXPECT_EQ(port.Settings().Baud, BaudRate::Baud9600);
    EXPECT_EQ(port.Settings().Stop, StopBits::Two);
    // After OK the port is still open, so the new settings were applied without closing it.
    ASSERT_TRUE(port.Connected());
    termios t{};
    ::tcgetattr(master, &t);
    // tcgetattr on the master end reads the terminal attributes of the pair, so these checks see
    // the 9600 rate and two stop bits the port set.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    port.Close();
    ::close(master);
}

} // namespace

