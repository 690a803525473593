/*
 * Tests the store's file layer, a FILE_LAYER that holds at most one open file. A file is opened
 * with FileOpenRead, FileOpenWrite or FileCreate and released with FileClose. Calls return 0 on
 * success, 1 when nothing is open or an open fails, and 2 for a short read or a negative seek.
 * Each test starts from FileInit and ends with FileClose. The file also checks popping from an
 * empty trace queue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "store/store.h"
#include "tests/support/temp_folder.h"

namespace {

class FileLayer : public ::testing::Test {
protected:
    void SetUp() override { FileInit(&files); }
    void TearDown() override { FileClose(&files); }
    FILE_LAYER files;
    TempFolder tmp;
};

}  // namespace

// With nothing open every call returns 1, FileMeasure leaves the caller's -7 untouched, and
// FileClose may be repeated.
TEST_F(FileLayer, EveryOperationWithoutAnOpenFileSaysSo) {
    char buf[4];
    int32_t size = -7;
    EXPECT_EQ(FileRead(&files, buf, 1), 1);
    EXPECT_EQ(FileWrite(&files, "x", 1), 1);
    EXPECT_EQ(FileSeekEnd(&files), 1);
    EXPECT_EQ(FileSeekStart(&files, 0), 1);
    EXPECT_EQ(FileMeasure(&files, &size), 1);
    EXPECT_EQ(size, -7);
    FileClose(&files);
    FileClose(&files);
}

TEST_F(FileLayer, OpenModes) {
    const std::string missing = tmp.file("missing.txt");
    // Both opens of a missing file fail, and the open for writing does not create it.
    EXPECT_EQ(FileOpenRead(&files, missing.c_str()), 1);
    EXPECT_EQ(FileOpenWrite(&files, missing.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening for writing must never create";
    EXPECT_EQ(FileWrite(&files, "x", 1), 1) << "a failed open leaves no file open";

    const std::string f = tmp.file("data.bin");
    WriteFile(f, "abcdef");
    // The open for writing starts at offset 0 without truncating, so "XY" written over "abcdef"
    // gives XYcdef.
    ASSERT_EQ(FileOpenWrite(&files, f.c_str()), 0);
    EXPECT_EQ(FileWrite(&files, "XY", 2), 0);
    FileClose(&files);
    EXPECT_EQ(ReadFile(f), "XYcdef") << "in place from offset 0, not truncated";

    ASSERT_EQ(FileCreate(&files, f.c_str()), 0);
    FileClose(&files);
    EXPECT_EQ(ReadFile(f), "") << "create empties an existing file";

    // FileCreate makes no missing parent folders.
    EXPECT_EQ(FileCreate(&files, tmp.file("no/such/folder/x").c_str()), 1);
}

TEST_F(FileLayer, ReadsWritesAndSeeksAreRawAndExact) {
    const std::string f = tmp.file("raw.bin");
    // CR, LF, 0x1A, NUL and 0xFF together would reveal any text-mode translation.
    const std::string bytes("1\r\n\x1A\0\n\xFF", 7);
    ASSERT_EQ(FileCreate(&files, f.c_str()), 0);
    EXPECT_EQ(FileWrite(&files, bytes.data(), 7), 0);
    FileClose(&files);
    EXPECT_EQ(ReadFile(f), bytes) << "no newline translation";

    char buf[16];
    ASSERT_EQ(FileOpenRead(&files, f.c_str()), 0);
    EXPECT_EQ(FileRead(&files, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), bytes.substr(0, 4));
    // Asking for 4 bytes with 3 left returns 2 rather than a partial count.
    EXPECT_EQ(FileRead(&files, buf, 4), 2) << "only 3 bytes left";
    // After seeking to offset 3, the next four bytes are 0x1A, NUL, LF and 0xFF.
    EXPECT_EQ(FileSeekStart(&files, 3), 0);
    EXPECT_EQ(FileRead(&files, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), bytes.substr(3, 4));
    EXPECT_EQ(FileSeekStart(&files, -1), 2);
    int32_t size = 0;
    // Measuring reports 7 and leaves the position at the end, so a one-byte read fails while a
    // zero-byte read still succeeds.
    EXPECT_EQ(FileMeasure(&files, &size), 0);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(FileRead(&files, buf, 1), 2) << "measuring leaves the position at the end";
    EXPECT_EQ(FileRead(&files, buf, 0), 0);
    FileClose(&files);

    ASSERT_EQ(FileOpenWrite(&files, f.c_str()), 0);
    // Seeking to the end before writing appends instead of overwriting from offset 0.
    EXPECT_EQ(FileSeekEnd(&files), 0);
    EXPECT_EQ(FileWrite(&files, "end", 3), 0);
    FileClose(&files);
    EXPECT_EQ(ReadFile(f), bytes + "end");
}

TEST_F(FileLayer, OpeningASecondFileClosesTheFirst) {
    const std::string a = tmp.file("a"), b = tmp.file("b");
    WriteFile(a, "first");
    WriteFile(b, "second");
    ASSERT_EQ(FileOpenWrite(&files, a.c_str()), 0);
    // Opening b while a is open closes a first, so reads then come from b.
    ASSERT_EQ(FileOpenRead(&files, b.c_str()), 0);
    char buf[6];
    EXPECT_EQ(FileRead(&files, buf, 6), 0);
    EXPECT_EQ(std::string(buf, 6), "second");
    FileClose(&files);
    // Windows refuses to remove a file that is still open somewhere.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(a, ec)) << ec.message();
}

TEST_F(FileLayer, OnlyRegularFilesOpen) {
    // A folder (or, on POSIX, a FIFO or a device) is no file to read or
    // write; opening one could block or read nothing useful.
    const std::string folder = tmp.path().string();
    EXPECT_EQ(FileOpenRead(&files, folder.c_str()), 1);
    EXPECT_EQ(FileOpenWrite(&files, folder.c_str()), 1);
    // FileCreate also refuses a folder and leaves it a folder.
    EXPECT_EQ(FileCreate(&files, folder.c_str()), 1);
    EXPECT_EQ(FileWrite(&files, "x", 1), 1) << "nothing left open";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(FileLayer, ExistsForFilesAndFolders) {
    WriteFile(tmp.file("f"), "");
    // FileExists returns 0 for files and folders alike, and 1 for a missing path, an empty string
    // or null.
    EXPECT_EQ(FileExists(tmp.file("f").c_str()), 0);
    EXPECT_EQ(FileExists(tmp.path().string().c_str()), 0);
    EXPECT_EQ(FileExists(tmp.file("nothing").c_str()), 1);
    EXPECT_EQ(FileExists(""), 1);
    EXPECT_EQ(FileExists(nullptr), 1);
}

TEST(TraceQueue, PopOnAnEmptyQueueGivesZeroAndChangesNothing) {
    TRACE_QUEUE queue;
    // After a reset the count is 0, and repeated pops return 0 without changing it.
    TraceQueueReset(&queue);
    EXPECT_EQ(TraceCount(&queue), 0);
    EXPECT_EQ(TracePop(&queue), 0);
    EXPECT_EQ(TracePop(&queue), 0);
    EXPECT_EQ(TraceCount(&queue), 0);
}
