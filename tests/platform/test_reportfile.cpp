// The report writer: 128-byte buffer, CR LF line ends, appending, the lock
// that keeps a second writer out, and only regular files opened.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/ReportFile.h"
#include "tests/support/Deadline.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SmallDisk.h"

namespace {

// What another program does to the report at the moment between the check
// that its path still names the open file and the write that follows: run
// by the system's fallocate below (the room for a write is reserved right
// after the check), once per arming.
std::vector<std::function<void()>> beforeReserve;

} // namespace

// The system's call, after what was armed for it.
extern "C" int fallocate(int fd, int mode, off_t offset, off_t len)
{
    if (!beforeReserve.empty()) {
        const std::function<void()> change = beforeReserve.front();
        beforeReserve.erase(beforeReserve.begin());
        change();
    }
    return static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, len));
}

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The open runs under a deadline: one that waits (for a FIFO's reader, for
// another writer's lock) is let go by release, which frees what it waits
// for, and gives "waited until the deadline", so the test fails within
// seconds instead of hanging.
// Otherwise gives the open's failure text, or "opened".
std::string OpenFailure(platform::ReportFile& file, const std::string& path, const std::function<void()>& release)
{
    std::string failure = "opened";
    const bool inTime = testsupport::FinishesWithin(
        std::chrono::seconds(5),
        [&] {
            try {
                file.Open(path);
            } catch (const platform::Exception& e) {
                failure = e.what();
            }
        },
        release);
    return inTime ? failure : "waited until the deadline";
}

class ReportFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path = dir.filePath("r.txt").toStdString();
};

// The file only ever receives whole lines: a line that does not fit beside
// what is buffered sends the buffer first, a line longer than the buffer goes
// at once with what was buffered, a buffer filled exactly goes at once, be it
// by one line or by the last of several.
TEST_F(ReportFileTest, LinesReachTheFileOnlyWhole)
{
    platform::ReportFile file;
    file.Open(path);
    const std::string a = std::string(100, 'a') + "\r\n";
    const std::string b = std::string(30, 'b') + "\r\n";
    const std::string z = std::string(1000, 'z') + "\r\n";
    const std::string c = std::string(126, 'c') + "\r\n";
    const std::string d = std::string(60, 'd') + "\r\n";
    const std::string e = std::string(64, 'e') + "\r\n";
    // Whether writing the line took lines to the file.
    const auto sends = [&file](const std::string& line) {
        const std::uint64_t before = file.Writes();
        file.WriteLine(line);
        return file.Writes() != before;
    };
    EXPECT_FALSE(sends(std::string(100, 'a')));
    EXPECT_EQ(Contents(path), "");
    EXPECT_TRUE(sends(std::string(30, 'b')));  // 134 bytes: the first line goes
    EXPECT_EQ(Contents(path), a);
    EXPECT_TRUE(sends(std::string(1000, 'z')));
    EXPECT_EQ(Contents(path), a + b + z);
    EXPECT_TRUE(sends(std::string(126, 'c')));  // exactly the buffer
    EXPECT_EQ(Contents(path), a + b + z + c);
    EXPECT_FALSE(sends(std::string(60, 'd')));
    EXPECT_TRUE(sends(std::string(64, 'e')));  // 62 + 66 bytes: exactly the buffer, both go
    EXPECT_EQ(Contents(path), a + b + z + c + d + e);
    file.WriteLine("f");
    file.Close();
    EXPECT_EQ(Contents(path), a + b + z + c + d + e + "f\r\n");
    EXPECT_FALSE(file.IsOpen());
}

// Lines of report lengths (an event line, a data line of 271 characters)
// written by a process that ends without closing, as a kill ends it: what is
// in the file is whole lines, and what is missing is at most one buffer.
TEST_F(ReportFileTest, AProcessEndingWithoutCloseLeavesOnlyWholeLines)
{
    const std::vector<std::vector<std::size_t>> cases = {
        {100, 30}, {50, 200}, {271, 271, 271}, {120, 120, 120}, {96, 96, 96, 96, 3}, {126}, {127, 1},
    };
    for (const std::vector<std::size_t>& lengths : cases) {
        SCOPED_TRACE(::testing::PrintToString(lengths));
        ::unlink(path.c_str());
        std::string all;
        for (std::size_t i = 0; i < lengths.size(); ++i)
            all += std::string(lengths[i], static_cast<char>('a' + i)) + "\r\n";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::ReportFile file;
            file.Open(path);
            for (std::size_t i = 0; i < lengths.size(); ++i)
                file.WriteLine(std::string(lengths[i], static_cast<char>('a' + i)));
            ::_exit(0);  // no close, no destructor: the buffer is lost as in a kill
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string kept = Contents(path);
        EXPECT_EQ(all.compare(0, kept.size(), kept), 0) << kept;
        EXPECT_TRUE(kept.empty() || kept.back() == '\n') << "ends in a piece: " << kept;
        EXPECT_LE(all.size() - kept.size(), platform::ReportFile::BufferSize);
    }
}

// A medium that takes only part of a write: the file is cut back to its last
// whole line, whichever write met the limit.  A line's end goes in the same
// write as its text, so a medium that takes the text but not its end leaves
// no unended line for the next one to be glued to; a file made again is cut
// back to its own length, not to the one it replaced.
TEST_F(ReportFileTest, AFullMediumCutsTheFileBackToItsLastWholeLine)
{
    const std::string a = std::string(100, 'a') + "\r\n";
    struct Case {
        const char* name;
        rlim_t limit;
        std::function<void(platform::ReportFile&)> write;  // ends in the failing write
        std::string kept;
    };
    const Case cases[] = {
        {"buffer sent for a line that does not fit", 60,
         [](platform::ReportFile& f) {
             f.WriteLine(std::string(100, 'a'));
             f.WriteLine(std::string(30, 'b'));
         },
         ""},
        {"long line with the buffer", 150,
         [](platform::ReportFile& f) {
             f.WriteLine(std::string(100, 'a'));
             f.WriteLine(std::string(30, 'b'));
             f.WriteLine(std::string(1000, 'z'));
         },
         a},
        {"durable line", 150,
         [](platform::ReportFile& f) {
             f.WriteLine(std::string(100, 'a'));
             f.WriteLine(std::string(30, 'b'));
             f.WriteLineDurably(std::string(40, 'y'));
         },
         a},
        {"close", 120,
         [](platform::ReportFile& f) {
             f.WriteLine(std::string(100, 'a'));
             f.WriteLine(std::string(30, 'b'));
             f.Close();
         },
         a},
        // Room for a whole line, the long line's text and one byte of its end.
        {"long line whose text fits but not its end", 102 + 1000 + 1,
         [](platform::ReportFile& f) {
             f.WriteLineDurably(std::string(100, 'a'));
             f.WriteLine(std::string(1000, 'z'));
         },
         a},
        // 100 + 2 and 126 + 2 bytes: the line of exactly the buffer's size
        // waits in the buffer, so the line before it goes first, alone.
        {"line of exactly the buffer's size after a buffered one", 150,
         [](platform::ReportFile& f) {
             f.WriteLine(std::string(100, 'a'));
             f.WriteLine(std::string(126, 'c'));
         },
         a},
        // The old file had 42 bytes; the new one takes 50 of the 202, and a
        // cut back to the old length would leave 42 of them.
        {"first write into the file made again after a removal", 50,
         [this](platform::ReportFile& f) {
             f.WriteLineDurably(std::string(40, 'a'));
             ASSERT_EQ(::unlink(path.c_str()), 0);
             f.WriteLine(std::string(200, 'z'));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        platform::ReportFile file;
        {
            const testsupport::FileSizeLimit full(c.limit);
            file.Open(path);
            EXPECT_THROW(c.write(file), platform::ReportFileError);
        }
        EXPECT_EQ(Contents(path), c.kept);
        // The next line follows a whole one.
        if (!file.IsOpen())
            file.Open(path);
        file.WriteLine("next");
        file.Close();
        EXPECT_EQ(Contents(path), c.kept + "next\r\n");
    }
}

// A full disk refuses a line before any byte of it is in the file, though
// part of it would fit in the file's last page: a reader never sees a piece
// of a line, not even for a moment.  The file is watched for every change
// while the write fails.  The room is the whole write's, at the file's end:
// a report of several pages, a write whose last byte falls alone on a new
// page, a cut-off line whose pending end takes the write onto one.
TEST_F(ReportFileTest, AFullDiskTakesNothingOfALine)
{
    const std::string folder = dir.filePath("disk").toStdString();
    testsupport::SmallDisk disk(folder, 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Failure();
    const std::string named = folder + "/r.txt";
    constexpr std::size_t page = 4096;
    const std::string piece(5000, 'x');  // longer than what is left of the last page
    std::string pages;
    while (pages.size() < 3 * page)
        pages += std::string(98, 'p') + "\r\n";
    struct Case {
        const char* name;
        std::string before;  // in the file when the disk fills
        std::function<void(platform::ReportFile&)> write;
        std::string ended;  // what the next line follows
    };
    const Case cases[] = {
        {"long line", "kept\r\n", [&](platform::ReportFile& f) { f.WriteLine(piece); }, "kept\r\n"},
        {"durable line", "kept\r\n", [&](platform::ReportFile& f) { f.WriteLineDurably(piece); }, "kept\r\n"},
        {"buffer with a durable line", "kept\r\n",
         [&](platform::ReportFile& f) {
             f.WriteLine(std::string(100, 'a'));
             f.WriteLineDurably(piece);
         },
         "kept\r\n"},
        {"long line on a report of several pages", pages, [&](platform::ReportFile& f) { f.WriteLine(piece); }, pages},
        {"line ending one byte past a page", "kept\r\n",
         [&](platform::ReportFile& f) { f.WriteLine(std::string(page + 1 - 6 - 2, 'x')); }, "kept\r\n"},
        {"cut-off line whose end takes the write one byte past a page", "cut",
         [&](platform::ReportFile& f) { f.WriteLine(std::string(page + 1 - 3 - 2 - 2, 'x')); }, "cut\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.MakeRoom();
        ::unlink(named.c_str());
        std::ofstream(named, std::ios::binary) << c.before;
        platform::ReportFile file;
        file.Open(named);
        ASSERT_TRUE(disk.Fill());
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, named.c_str(), IN_MODIFY), 0);
        try {
            c.write(file);
            ADD_FAILURE() << "the write raised nothing";
        } catch (const platform::ReportFileError& e) {
            EXPECT_EQ(e.Reason(), std::strerror(ENOSPC));
        }
        char events[4096];
        EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the file was changed";
        ::close(watch);
        EXPECT_TRUE(Contents(named) == c.before) << "the file holds " << Contents(named).size() << " bytes, not "
                                                 << c.before.size();
        disk.MakeRoom();
        file.WriteLine("room again");
        file.Close();
        EXPECT_TRUE(Contents(named) == c.ended + "room again\r\n") << "the next line does not follow whole ones";
    }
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

// What another program can do to the name of an open report: the file at
// `named` removed (alone or with its folder), moved away to `moved`, or
// replaced by a file of someone else's.
struct PathChange {
    const char* name;
    std::function<bool()> make;
    std::string others;  // what the file at the path holds that is not ours
    bool moved;          // the open file is at `moved` then
};

std::vector<PathChange> PathChanges(const std::string& folder, const std::string& named, const std::string& moved,
                                    const std::string& other)
{
    return {
        {"removed", [=] { return ::unlink(named.c_str()) == 0; }, "", false},
        {"folder removed", [=] { return ::unlink(named.c_str()) == 0 && ::rmdir(folder.c_str()) == 0; }, "", false},
        {"moved away", [=] { return ::rename(named.c_str(), moved.c_str()) == 0; }, "", true},
        {"replaced",
         [=] {
             std::ofstream(other, std::ios::binary) << "someone else's\r\n";
             return ::rename(other.c_str(), named.c_str()) == 0;
         },
         "someone else's\r\n", false},
    };
}

// Nothing locks a name on Linux: a report removed, moved away or replaced
// while open is opened again at its path (its folder made again) before the
// next write, so no line goes where nobody looks; what is buffered goes to
// the file at the path.  A moved report keeps what reached it before.
TEST_F(ReportFileTest, FileRemovedMovedOrReplacedWhileOpenIsOpenedAgainAtItsPath)
{
    const std::string folder = dir.filePath("ReportUdal").toStdString();
    const std::string named = folder + "/r.txt";
    const std::string moved = dir.filePath("moved.txt").toStdString();
    const std::string other = dir.filePath("other.txt").toStdString();
    for (const PathChange& c : PathChanges(folder, named, moved, other)) {
        SCOPED_TRACE(c.name);
        ::unlink(moved.c_str());
        ::unlink(named.c_str());
        platform::ReportFile file;
        file.Open(named);
        file.WriteLineDurably("kept");
        file.WriteLine("buffered");
        ASSERT_TRUE(c.make());
        EXPECT_FALSE(file.TakeReopened());  // nothing written since
        file.WriteLineDurably("after");
        EXPECT_TRUE(file.TakeReopened());
        EXPECT_FALSE(file.TakeReopened());  // once
        file.WriteLine(std::string(200, 'p'));
        EXPECT_FALSE(file.TakeReopened());
        file.Close();
        EXPECT_EQ(Contents(named), c.others + "buffered\r\nafter\r\n" + std::string(200, 'p') + "\r\n");
        EXPECT_EQ(Contents(moved), c.moved ? "kept\r\n" : "");
    }
}

// A report removed, moved away or replaced just after the check that its
// path names the open file takes the durable line where nobody looks: the
// line goes once more to the file at the path, so once the durable write has
// returned, the line is there (a caller stores a position behind it).  A
// path that changes at every try fails the write.
TEST_F(ReportFileTest, DurableLineWrittenAsItsFileIsRemovedIsInTheFileAtItsPath)
{
    const std::string folder = dir.filePath("ReportUdal").toStdString();
    const std::string named = folder + "/r.txt";
    const std::string moved = dir.filePath("moved.txt").toStdString();
    const std::string other = dir.filePath("other.txt").toStdString();
    struct Case {
        std::string name;
        std::vector<std::function<void()>> changes;  // one before each try
        bool kept;           // the durable write returned
        std::string atPath;  // what the file at the path holds then
        std::string movedKeeps;
    };
    const std::string lines = "buffered\r\nkept\r\n";
    std::vector<Case> cases;
    for (const PathChange& c : PathChanges(folder, named, moved, other))
        cases.push_back({c.name, {[make = c.make] { EXPECT_TRUE(make()); }}, true, c.others + lines,
                         c.moved ? lines : ""});
    const auto remove = [&] { EXPECT_EQ(::unlink(named.c_str()), 0); };
    cases.push_back({"removed at every try", {remove, remove, remove}, false, "", ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(moved.c_str());
        ::unlink(named.c_str());
        platform::ReportFile file;
        file.Open(named);
        file.WriteLine("buffered");
        beforeReserve = c.changes;
        if (c.kept) {
            file.WriteLineDurably("kept");
        } else {
            EXPECT_THROW(file.WriteLineDurably("kept"), platform::ReportFileError);
        }
        EXPECT_TRUE(beforeReserve.empty()) << "the changes were not all made";
        beforeReserve.clear();
        EXPECT_EQ(Contents(named), c.atPath);
        EXPECT_EQ(Contents(moved), c.movedKeeps);
        EXPECT_TRUE(file.TakeReopened());
        if (c.kept) {
            file.WriteLine("next");
            file.Close();
            EXPECT_EQ(Contents(named), c.atPath + "next\r\n");
        }
    }
}

// The check runs at every write of the buffer, not only before durable
// lines, and the one made anew is locked like the first.
TEST_F(ReportFileTest, BufferWrittenAfterARemovalGoesToTheFileMadeAgain)
{
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine(std::string(100, 'a'));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    file.WriteLine(std::string(100, 'b'));  // sends the first line
    EXPECT_TRUE(file.TakeReopened());
    EXPECT_EQ(Contents(path), std::string(100, 'a') + "\r\n");
    platform::ReportFile second;
    EXPECT_EQ(OpenFailure(second, path, [&] { file.Close(); }), "Report file " + path + " is held by another writer");
    file.Close();
    EXPECT_EQ(Contents(path), std::string(100, 'a') + "\r\n" + std::string(100, 'b') + "\r\n");
}

// A file system mounted over the report's folder puts another file at its
// path, which can have the open file's inode number (fresh tmpfs mounts number
// their files alike): only the device tells them apart, and the lines written
// after the mount go to the file now at the path.
TEST_F(ReportFileTest, FileOnAFileSystemMountedOverItsFolderIsAFileMadeAgain)
{
    const std::string folder = dir.filePath("ReportUdal").toStdString();
    const std::string named = folder + "/r.txt";
    testsupport::SmallDisk first(folder, 64 * 1024);
    if (!first.Mounted())
        GTEST_SKIP() << first.Failure();
    platform::ReportFile file;
    file.Open(named);
    file.WriteLineDurably("on the first");
    struct stat old;
    ASSERT_EQ(::stat(named.c_str(), &old), 0);
    {
        testsupport::SmallDisk second(folder, 64 * 1024);
        if (!second.Mounted())
            GTEST_SKIP() << second.Failure();
        std::ofstream(named, std::ios::binary) << "on the second\r\n";
        struct stat now;
        ASSERT_EQ(::stat(named.c_str(), &now), 0);
        ASSERT_EQ(now.st_ino, old.st_ino) << "the case needs two files with one inode number";
        ASSERT_NE(now.st_dev, old.st_dev);
        file.WriteLineDurably("after the mount");
        EXPECT_TRUE(file.TakeReopened());
        file.Close();
        EXPECT_EQ(Contents(named), "on the second\r\nafter the mount\r\n");
    }
    EXPECT_EQ(Contents(named), "on the first\r\n");
}

// Where the path cannot be opened again, the write fails with the reason
// and the file counts as closed; nothing is written anywhere.
TEST_F(ReportFileTest, PathThatCannotBeOpenedAgainFailsTheWrite)
{
    platform::ReportFile file;
    file.Open(path);
    file.WriteLine("lost");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    try {
        file.Close();
        ADD_FAILURE() << "the close raised nothing";
    } catch (const platform::ReportFileError& e) {
        EXPECT_EQ(e.Reason(), "Not a regular file");
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.TakeReopened());
}

// The line is ended by the first write that works: one that fails on a full
// medium first leaves it for the next.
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
    for (const bool firstWriteFails : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(std::string(c.before)) +
                         (firstWriteFails ? ", first write failed" : ""));
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
            platform::ReportFile file;
            file.Open(path);
            if (firstWriteFails) {
                // Room for one byte more than the file has.
                const testsupport::FileSizeLimit full(std::strlen(c.before) + 1);
                EXPECT_THROW(file.WriteLine(std::string(200, 'x')), platform::ReportFileError);
                EXPECT_EQ(Contents(path), c.before);
            }
            file.WriteLine("next");
            file.Close();
            EXPECT_EQ(Contents(path), c.after);
        }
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
    EXPECT_EQ(OpenFailure(second, path, [&] { first.Close(); }), "Report file " + path + " is held by another writer");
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
        int lateReader = -1;
        const std::string failure = OpenFailure(
            file, path, [&] { lateReader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
        if (lateReader >= 0)
            ::close(lateReader);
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
