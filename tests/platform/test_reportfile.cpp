// The report writer: 128-byte buffer, CR LF line ends, appending, the lock
// that keeps a second writer out, and only regular files opened.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/ReportFile.h"
#include "tests/support/FileSizeLimit.h"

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
        {"cut after CR\r", "cut after CR\r\nnext\r\n"},
        {"\r", "\r\nnext\r\n"},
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
    const testsupport::FileSizeLimit full(0);  // every write fails as on a full medium
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine("short");
    EXPECT_THROW(file.Close(), platform::Exception);  // the buffer meets the full medium
    EXPECT_FALSE(file.IsOpen());
    file.Open(path);
    EXPECT_THROW(file.WriteLine(std::string(200, 'x')), platform::Exception);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_NO_THROW(file.Close());  // what failed was dropped; nothing is left to write
    EXPECT_THROW(file.WriteLine("closed"), platform::Exception);
}

// The open runs on a thread of its own: one that waits for a FIFO's reader is
// released after the deadline by opening the path for reading, so the test
// ends either way.  Gives the open's failure text, or what went wrong.
std::string OpenFailure(platform::ReportFile& file, const std::string& path)
{
    auto open = std::async(std::launch::async, [&]() -> std::string {
        try {
            file.Open(path);
        } catch (const platform::Exception& e) {
            return e.what();
        }
        return "opened";
    });
    if (open.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return open.get();
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    open.wait();
    if (reader >= 0)
        ::close(reader);
    return "waited for a reader";
}

// Anything but a regular file in place of the report is a failed open that
// never waits, with a reason the user can act on, and stays as it was.
TEST_F(ReportFileTest, OnlyARegularFileIsOpenedAndTheOpenNeverWaits)
{
    const std::string fifo = dir.filePath("fifo").toStdString();
    const std::string regular = dir.filePath("regular.txt").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::ofstream(regular, std::ios::binary) << "kept\r\n";
    struct Case {
        const char* name;
        std::function<bool()> make;  // puts it at path
        bool opens;
    };
    int reader = -1;
    const Case cases[] = {
        {"FIFO without a reader", [&] { return ::rename(fifo.c_str(), path.c_str()) == 0; }, false},
        {"FIFO with a reader",
         [&] {
             reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return reader >= 0;
         },
         false},
        {"link to a FIFO", [&] { return ::rename(path.c_str(), fifo.c_str()) == 0 && ::symlink(fifo.c_str(), path.c_str()) == 0; }, false},
        {"link to a device", [&] { return ::unlink(path.c_str()) == 0 && ::symlink("/dev/null", path.c_str()) == 0; }, false},
        {"folder", [&] { return ::unlink(path.c_str()) == 0 && ::mkdir(path.c_str(), 0755) == 0; }, false},
        {"link to a regular file", [&] { return ::rmdir(path.c_str()) == 0 && ::symlink(regular.c_str(), path.c_str()) == 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        platform::ReportFile file;
        const std::string failure = OpenFailure(file, path);
        if (c.opens) {
            EXPECT_EQ(failure, "opened");
            file.WriteLine("added");
            file.Close();
            EXPECT_EQ(Contents(regular), "kept\r\nadded\r\n");
        } else {
            EXPECT_EQ(failure, "Cannot open " + path + ": Not a regular file");
            EXPECT_FALSE(file.IsOpen());
        }
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (reader >= 0)
        ::close(reader);
}

} // namespace
