// The text channel over a user-defined device: when the device's routines are
// called and with what waiting in the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/TextChannel.h"

namespace {

using platform::TextChannel;
using platform::TextMode;

// A device that records every call of its routines with the characters waiting.
class RecordingDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only OpenFunc is set before opening; the other routines exist once the channel is
        // opened, because the open routine installs them on the channel it is given, so a test
        // that replaces OpenFunc gets none of them.
        channel.OpenFunc = [this](TextChannel& t) {
            calls.push_back("open");
            // Reset opens for input and gets only InOutFunc, which fills the buffer; any other
            // mode is turned into Output with both InOutFunc and FlushFunc, and the recorded name
            // shows which of the two the channel called.
            if (t.Mode == TextMode::Input) {
                t.InOutFunc = [this](TextChannel& c) { return Deliver(c); };
            } else {
                t.Mode = TextMode::Output;
                t.InOutFunc = [this](TextChannel& c) { return Take(c, "inout"); };
                t.FlushFunc = [this](TextChannel& c) { return Take(c, "flush"); };
            }
            t.CloseFunc = [this](TextChannel&) {
                calls.push_back("close");
                return 0;
            };
            return 0;
        };
    }

    // Records the characters Buffer[0, BufPos) under the routine's name, then empties the buffer
    // by setting BufPos to 0; it returns result, so a test makes every output call fail by setting
    // it nonzero.
    int Take(TextChannel& t, const std::string& what)
    {
        calls.push_back(what + ":" + std::string(t.Buffer, t.BufPos));
        t.BufPos = 0;
        return result;
    }

    // Copies the next queued chunk to the start of Buffer and sets BufEnd to its length; with
    // nothing queued it returns 0 and leaves BufEnd as it was.
    int Deliver(TextChannel& t)
    {
        if (input.empty())
            return 0;
        const std::string chunk = input.front();
        input.erase(input.begin());
        chunk.copy(t.Buffer, chunk.size());
        t.BufEnd = chunk.size();
        return 0;
    }

    TextChannel channel;
    std::vector<std::string> calls;
    std::vector<std::string> input;
    int result = 0;
};

// 127 characters fit without a device call; the 'y' makes 128, the buffer is full and InOutFunc
// gets all 128, and 'z' is left waiting, so BufPos is 1.
TEST_F(RecordingDevice, FullBufferGoesToTheDeviceAt128Characters)
{
    channel.Rewrite();
    channel.Write(std::string(127, 'x'));
    EXPECT_EQ(calls, (std::vector<std::string>{"open"}));
    channel.Write("yz");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "inout:" + std::string(127, 'x') + "y");
    EXPECT_EQ(channel.BufPos, 1u);
}

TEST_F(RecordingDevice, LineIsTextThenCrLfThenFlush)
{
    channel.Rewrite();
    // WriteLn adds CR LF and hands the line over with FlushFunc, not InOutFunc, although the
    // buffer is far from full.
    channel.WriteLn("abc");
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "flush:abc\r\n"}));
}

TEST_F(RecordingDevice, CloseHandsOverWaitingOutputThenCloses)
{
    channel.Rewrite();
    channel.Write("tail");
    channel.Close();
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "inout:tail", "close"}));
    EXPECT_EQ(channel.Mode, TextMode::Closed);
}

TEST_F(RecordingDevice, ReopeningAnOpenChannelClosesItFirst)
{
    channel.Rewrite();
    channel.Rewrite();
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "close", "open"}));
}

TEST_F(RecordingDevice, NonzeroResultIsRaisedWithItsNumber)
{
    channel.Rewrite();
    // The flush after the line returns 29, which is raised as an exception whose text carries that
    // number.
    result = 29;
    try {
        channel.WriteLn("x");
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "I/O error 29");
    }
}

TEST_F(RecordingDevice, FailedOpenLeavesTheChannelClosed)
{
    channel.OpenFunc = [](TextChannel&) { return 2; };
    EXPECT_THROW(channel.Rewrite(), platform::Exception);
    EXPECT_EQ(channel.Mode, TextMode::Closed);
}

TEST_F(RecordingDevice, WrongModeRaises)
{
    EXPECT_THROW(channel.Write("x"), platform::Exception);  // closed
    EXPECT_THROW(channel.Close(), platform::Exception);
    channel.Reset();
    EXPECT_THROW(channel.Write("x"), platform::Exception);  // input
    channel.Rewrite();
    EXPECT_THROW(channel.ReadLn(), platform::Exception);    // output
}

TEST_F(RecordingDevice, UnboundChannelCannotOpen)
{
    TextChannel unbound;
    EXPECT_THROW(unbound.Rewrite(), platform::Exception);
}

TEST_F(RecordingDevice, DeviceThatKeepsTheBufferFullIsAnError)
{
    channel.Rewrite();
    channel.InOutFunc = [](TextChannel&) { return 0; };  // empties nothing
    // The device leaves BufPos where it is, so the channel has to raise instead of writing past
    // the buffer.
    EXPECT_THROW(channel.Write(std::string(200, 'x')), platform::Exception);
    EXPECT_LE(channel.BufPos, TextChannel::BufSize);
}

TEST_F(RecordingDevice, ReadsLinesAcrossDeliveries)
{
    // The deliveries split the CR from its LF and split 'two' across two chunks; 'three' has no
    // line end and is ended by the input running out.
    input = {"one\r", "\ntw", "o\nthree"};
    channel.Reset();
    EXPECT_FALSE(channel.Eof());
    EXPECT_EQ(channel.ReadLn(), "one");
    EXPECT_EQ(channel.ReadLn(), "two");
    EXPECT_EQ(channel.ReadLn(), "three");
    EXPECT_TRUE(channel.Eof());
}

} // namespace
