// The communication log device: lines written to the log channel become memo
// lines, capped so that lines added through the device keep the memo at 501.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/CRTmemo.h"
#include "shared/LogStart.h"

namespace {

// Tests of common::MemoTextDevice: each test binds a platform::TextChannel to a FakeMemo, writes
// through the channel and checks the memo's lines or the device's LineBuffer. Text is held in
// LineBuffer until a carriage return ends the line, a line feed alone stays inside it, anything
// after the carriage return in the same buffer is dropped, and a line keeps at most 128
// characters. Reopening drops a pending line, reading meets the end at once, and a device line
// added to a memo of more than 500 lines first deletes its first line.
class FakeMemo : public common::MemoLines {
public:
    // Memo lines in order, compared whole by the tests.
    std::vector<std::string> lines;
    int LineCount() const override { return static_cast<int>(lines.size()); }
    void DeleteLine(int index) override { lines.erase(lines.begin() + index); }
    void AddLine(const std::string& line) override { lines.push_back(line); }
};

class MemoDevice : public ::testing::Test {
protected:
    // Binds first, then opens for output; the reading and appending tests bind and open the
    // channel themselves instead.
    void StartOutput()
    {
        device.AssignMemoText(channel, memo);
        channel.Rewrite();
    }

    common::MemoTextDevice device;
    platform::TextChannel channel;
    FakeMemo memo;
};

// The separator line that StartLog and LogSeparator add.
const std::string Dashes(39, '-');

TEST_F(MemoDevice, StartLogLeavesHeaderAndSeparatorOnEmptyMemo)
{
    common::StartLog(device, memo);
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"Start Komunikace", Dashes}));
}

TEST_F(MemoDevice, StartLogFollowsWhatTheMemoHolds)
{
    // A line already in the memo stays first; StartLog appends after it.
    memo.lines = {"created with"};
    common::StartLog(device, memo);
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"created with", "Start Komunikace", Dashes}));
    // One more dash line, taking the count from 3 to 4.
    common::LogSeparator(device);
    EXPECT_EQ(memo.lines.back(), Dashes);
    EXPECT_EQ(memo.lines.size(), 4u);
}

TEST_F(MemoDevice, TextWithoutLineEndWaitsForTheCarriageReturn)
{
    StartOutput();
    channel.Write("Part ");
    // Flush hands "Part " over without a line end, so it waits in LineBuffer and the memo stays
    // empty.
    channel.Flush();
    EXPECT_TRUE(memo.lines.empty());
    EXPECT_EQ(device.LineBuffer, "Part ");
    channel.WriteLn("two");
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"Part two"}));
    EXPECT_TRUE(device.LineBuffer.empty());
}

TEST_F(MemoDevice, LineCollectedOverSeveralBuffers)
{
    StartOutput();
    // 100 characters flushed, then 20 more with the line end: one line of 120, under the 128 cut.
    channel.Write(std::string(100, 'a'));
    channel.Flush();
    channel.WriteLn(std::string(20, 'b'));
    ASSERT_EQ(memo.lines.size(), 1u);
    EXPECT_EQ(memo.lines[0], std::string(100, 'a') + std::string(20, 'b'));
}

TEST_F(MemoDevice, CharactersAfterCarriageReturnInTheSameBufferAreDropped)
{
    StartOutput();
    // Nothing is flushed between the two writes, so "cd" and "x" follow the carriage return in one
    // buffer and neither reaches the memo.
    channel.Write("ab\rcd");
    channel.WriteLn("x");
    channel.WriteLn("next");
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"ab", "next"}));
}

TEST_F(MemoDevice, LineFeedWithoutCarriageReturnStaysInTheLine)
{
    StartOutput();
    // "\n" does not end a line; only WriteLn's line end does.
    channel.Write("a\nb");
    channel.WriteLn("");
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"a\nb"}));
}

TEST_F(MemoDevice, OverLongLineKeepsItsFirst128Characters)
{
    StartOutput();
    std::string longLine;
    // 300 characters cycling A to Z, of which only the first 128 are kept and none of the rest
    // becomes a line of its own.
    for (int i = 0; i < 300; ++i)
        longLine.push_back(static_cast<char>('A' + i % 26));
    channel.WriteLn(longLine);
    channel.WriteLn("after");
    ASSERT_EQ(memo.lines.size(), 2u);
    EXPECT_EQ(memo.lines[0], longLine.substr(0, 128));
    EXPECT_EQ(memo.lines[1], "after");
}

TEST_F(MemoDevice, OpeningDropsAPendingLine)
{
    StartOutput();
    channel.Write("partial");
    channel.Flush();
    // Opening again clears "partial" from LineBuffer.
    channel.Rewrite();
    channel.WriteLn("fresh");
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"fresh"}));
}

TEST_F(MemoDevice, ReadingMeetsTheEndAtOnce)
{
    device.AssignMemoText(channel, memo);
    // The device supplies no characters, so Eof is true before any read.
    channel.Reset();
    EXPECT_EQ(channel.Mode, platform::TextMode::Input);
    EXPECT_TRUE(channel.Eof());
    EXPECT_EQ(channel.ReadLn(), "");
    EXPECT_TRUE(memo.lines.empty());
}

TEST_F(MemoDevice, AppendingMakesAnOutputChannel)
{
    device.AssignMemoText(channel, memo);
    channel.Append();
    EXPECT_EQ(channel.Mode, platform::TextMode::Output);
    channel.WriteLn("appended");
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"appended"}));
}

TEST_F(MemoDevice, WritesGoToTheMemoBoundLast)
{
    FakeMemo other;
    StartOutput();
    platform::TextChannel second;
    // Binding the second channel moves the device to other, so the first channel's line lands
    // there and memo gets nothing.
    device.AssignMemoText(second, other);
    channel.WriteLn("first channel");
    EXPECT_TRUE(memo.lines.empty());
    EXPECT_EQ(other.lines, (std::vector<std::string>{"first channel"}));
}

struct CapCase {
    int before;
    int after;
    bool firstDeleted;
};

class MemoCap : public MemoDevice, public ::testing::WithParamInterface<CapCase> {};

TEST_P(MemoCap, DeviceLineDeletesTheFirstLineOfAMemoOverFiveHundred)
{
    const CapCase c = GetParam();
    for (int i = 0; i < c.before; ++i)
        memo.lines.push_back("line " + std::to_string(i));
    StartOutput();
    channel.WriteLn("new");
    ASSERT_EQ(memo.LineCount(), c.after);
    EXPECT_EQ(memo.lines.back(), "new");
    EXPECT_EQ(memo.lines.front(), c.firstDeleted ? "line 1" : "line 0");
}

// Lines added directly can take the memo past 501; the device then holds the
// count where it is instead of letting it grow.
INSTANTIATE_TEST_SUITE_P(Counts, MemoCap,
                         ::testing::Values(CapCase{499, 500, false}, CapCase{500, 501, false},
                                           CapCase{501, 501, true}, CapCase{700, 700, true}));

// The first 501 lines fill the memo; each of the last 99 deletes one, so "l0" to "l98" go and
// "l99" leads.
TEST_F(MemoDevice, DeviceAloneNeverTakesTheMemoPast501)
{
    StartOutput();
    for (int i = 0; i < 600; ++i)
        channel.WriteLn("l" + std::to_string(i));
    EXPECT_EQ(memo.LineCount(), 501);
    EXPECT_EQ(memo.lines.front(), "l99");
    EXPECT_EQ(memo.lines.back(), "l599");
}

} // namespace
