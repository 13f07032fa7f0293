// The record file: created empty, or opened after its last whole record,
// never read or written; a failure to open it raises.
#include "platform/Exception.h"
#include "platform/RecordFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::RecordFile;

namespace {

// Each test gets its own fresh folder from mkdtemp, which fills in the XXXXXX of t in place, so t
// names the created folder afterwards.
class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "recordfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir = t;
        path = (dir / "Zaznam.BIN").string();
    }
    // remove_all also takes away what a test leaves at path, such as the FIFO or the folder made
    // there.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(RecordFileTest, CreatedEmptyWhenMissing) {
    RecordFile f;
    f.Open(path);
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.FileName(), path);
    EXPECT_EQ(f.Position(), 0u);
    f.Close();
    f.Close();  // closed already: nothing happens
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(RecordFileTest, ExistingFileOpenedAfterItsLastWholeRecordAndLeftUnchanged) {
    // Each pair is a file size and the Position expected after Open; they agree with whole 80-byte
    // records counted, so 250 bytes give 3 and the trailing 10 are not counted, and 79 bytes give
    // 0.
    const std::pair<std::size_t, std::uint64_t> cases[] = {{0, 0}, {80, 1}, {240, 3}, {250, 3}, {79, 0}};
    for (auto [size, records] : cases) {
        const std::string content(size, '\x5A');
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before Open.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        {
            RecordFile f;
            f.Open(path);
            EXPECT_EQ(f.Position(), records) << size;
        }  // destroying closes
        // Reading back after the close shows that a partial last record was neither cut off nor
        // padded.
        std::ifstream in(path, std::ios::binary);
        std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, content);
    }
}

TEST_F(RecordFileTest, NeitherOpenedNorCreatedRaises) {
    RecordFile f;
    const std::string inMissingFolder = (dir / "missing" / "Zaznam.BIN").string();
    try {
        f.Open(inMissingFolder);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open " + inMissingFolder + ": No such file or directory");
    }
    EXPECT_FALSE(f.IsOpen());
    // A folder at the file's path, and then a device, must each fail the open as well.
    fs::create_directory(path);
    EXPECT_THROW(f.Open(path), platform::Exception);
    EXPECT_THROW(f.Open("/dev/null"), platform::Exception);
    EXPECT_FALSE(f.IsOpen());
    // Close on a file that never opened does nothing.
    f.Close();
}

// Something that holds no records in place of the file: the failure says
// what the user can change, and what is there stays.
TEST_F(RecordFileTest, AnythingButARegularFileIsRefusedWithThatReason) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const std::string cases[] = {path, "/dev/null", dir.string()};
    for (const std::string& p : cases) {
        RecordFile f;
        try {
            f.Open(p);
            ADD_FAILURE() << p << " opened";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to open " + p + ": Not a regular file");
        }
        EXPECT_FALSE(f.IsOpen());
    }
    // symlink_status does not follow links, so this shows the FIFO itself is still at path and was
    // not replaced by a regular file.
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
}

} // namespace
