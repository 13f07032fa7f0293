// The application's message box for failures: the text decoded from the
// system's 8-bit character set as every shown text is, and cut to what a
// screen can hold, its beginning and end kept.
#include "platform/ErrorBox.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <string>

#include "tests/platform/QtTestApp.h"

namespace {

struct ErrorBox : ::testing::Test, qttest::AppFirst {};

TEST_F(ErrorBox, CaptionAndTextAreDecodedAsWindows1250)
{
    // "Invalid address: Šťáva" with Š 8A, ť 9D, á E1 in windows-1250.
    const auto box = platform::CreateErrorBox("Tarnex2 \x8A", "Invalid address: \x8A\x9D\xE1va");
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Tarnex2 Š"));
    EXPECT_EQ(box->text(), QString::fromUtf8("Invalid address: Šťáva"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
}

TEST_F(ErrorBox, TextsThatFitAreShownWhole)
{
    const std::string line(platform::kErrorBoxLineChars, 'x');
    std::string lines;
    for (std::size_t i = 0; i < platform::kErrorBoxLines; ++i)
        lines += (i ? "\n" : "") + line;
    for (const std::string& text : {std::string("Unable to write to /tmp/VZ2.ini\nUnable to write to /tmp/ComPort.ini"),
                                    line, lines, std::string()})
        EXPECT_EQ(platform::ErrorBoxText(text).toStdString(), text);
}

TEST_F(ErrorBox, AnOverlongLineKeepsItsBeginningAndEnd)
{
    // A port name of a megabyte, quoted twice in the message.
    const std::string name(1 << 20, 'A');
    const std::string text = "Unable to open com port " + name + " (/dev/" + name + "): No such file or directory";
    const QString shown = platform::CreateErrorBox("Tarnex2", text)->text();
    EXPECT_EQ(shown.size(), qsizetype(platform::kErrorBoxLineChars));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Unable to open com port AAAA"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("AAAA): No such file or directory"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(ErrorBox, TooManyLinesKeepTheFirstAndAMark)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "failure " + std::to_string(i) + "\r\n";
    const QStringList shown = platform::ErrorBoxText(text).split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), qsizetype(platform::kErrorBoxLines));
    EXPECT_EQ(shown.front(), QStringLiteral("failure 0\r"));
    EXPECT_EQ(shown[shown.size() - 2], QStringLiteral("failure 18\r"));
    EXPECT_EQ(shown.back(), QString(QChar(0x2026)));
}

} // namespace
