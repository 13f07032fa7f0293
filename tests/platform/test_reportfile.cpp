// The report writer: 128-byte buffer, CR LF line ends, appending, and the
// lock that keeps a second writer out.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/ReportFile.h"

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path = dir.filePath("r.txt").toStdString();
};

TEST_F(ReportFileTest, LinesReachTheFileOnlyByWholeBuffers)
{
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine(std::string(100, 'a'));  // 102 bytes with CR LF
    EXPECT_EQ(Contents(path), "");
    file.WriteLine(std::string(30, 'b'));   // 134 bytes: one buffer out
    const std::string all = std::string(100, 'a') + "\r\n" + std::string(30, 'b') + "\r\n";
    EXPECT_EQ(Contents(path), all.substr(0, 128));
    file.Close();
    EXPECT_EQ(Contents(path), all);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(ReportFileTest, LineLongerThanTheBufferIsWrittenWhole)
{
    platform::ReportFile file;
    file.Open(path);
    const std::string line(1000, 'z');
    file.WriteLine(line);
    EXPECT_EQ(Contents(path), line.substr(0, 896));
    file.Close();
    EXPECT_EQ(Contents(path), line + "\r\n");
}

TEST_F(ReportFileTest, DurableLineGoesOutAtOnceWithWhatWasBuffered)
{
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine(std::string(100, 'a'));
    file.WriteLineDurably(std::string(50, 'b'));  // more than the buffer could take
    const std::string both = std::string(100, 'a') + "\r\n" + std::string(50, 'b') + "\r\n";
    EXPECT_EQ(Contents(path), both);
    file.WriteLine("c");  // buffered again from an empty buffer
    EXPECT_EQ(Contents(path), both);
    file.Close();
    EXPECT_EQ(Contents(path), both + "c\r\n");
}

TEST_F(ReportFileTest, LineCutOffByACrashIsEndedBeforeTheNextOne)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "next\r\n"},
        {"whole\r\n", "whole\r\nnext\r\n"},
        {"whole\r\ncut of", "whole\r\ncut of\r\nnext\r\n"},
        {"cut after CR\r", "cut after CR\r\r\nnext\r\n"},
        {"LF only\n", "LF only\nnext\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
        platform::ReportFile file;
        file.Open(path);
        file.WriteLine("next");
        file.Close();
        EXPECT_EQ(Contents(path), c.after);
    }
}

TEST_F(ReportFileTest, ExistingFileIsAppendedTo)
{
    std::ofstream(path, std::ios::binary) << "earlier\r\n";
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine("later");
    file.Close();
    EXPECT_EQ(Contents(path), "earlier\r\nlater\r\n");
}

TEST_F(ReportFileTest, SecondWriterIsRefusedUntilTheFirstCloses)
{
    platform::ReportFile first, second;
    first.Open(path);
    EXPECT_THROW(second.Open(path), platform::Exception);
    EXPECT_FALSE(second.IsOpen());
    first.WriteLine("first");
    first.Close();
    second.Open(path);
    second.WriteLine("second");
    second.Close();
    EXPECT_EQ(Contents(path), "first\r\nsecond\r\n");
}

TEST_F(ReportFileTest, ReadersAreNotHeldOff)
{
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine(std::string(126, 'r'));
    std::ifstream reader(path, std::ios::binary);
    EXPECT_TRUE(reader.is_open());
    EXPECT_EQ(Contents(path).size(), 128u);
}

TEST_F(ReportFileTest, OpenInAMissingFolderRaises)
{
    platform::ReportFile file;
    EXPECT_THROW(file.Open(dir.filePath("no/such/r.txt").toStdString()), platform::Exception);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(ReportFileTest, FailedWriteRaisesAndCloseStillCloses)
{
    ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine("short");
    EXPECT_THROW(file.Close(), platform::Exception);  // the buffer meets a full device
    EXPECT_FALSE(file.IsOpen());
    file.Open(path);
    EXPECT_THROW(file.WriteLine(std::string(200, 'x')), platform::Exception);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_NO_THROW(file.Close());  // what failed was dropped; nothing is left to write
    EXPECT_THROW(file.WriteLine("closed"), platform::Exception);
}

} // namespace
