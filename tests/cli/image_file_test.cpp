/*
 * Checks LoadImage, which reads an image file into memory once with its SHA-256 and size, and
 * refuses a missing path, a folder or an empty file with a message naming the path and the reason.
 * It also checks ImageChanged, which compares the file on disk with the loaded image by size and
 * write time. When its second argument is true, ImageChanged also compares the hash.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/image_file.h"
#include "tests/support/temp_folder.h"

TEST(ImageFile, ReadOnceAndHashed) {
    TempFolder tmp;
    const std::string path = tmp.file("fw.enc");
    WriteFile(path, "abc");
    IMAGE image;
    std::string message;
    ASSERT_TRUE(LoadImage(path, &image, &message)) << message;
    EXPECT_EQ(image.bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    // This is the standard SHA-256 digest of "abc".
    EXPECT_EQ(image.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(image.file_size, 3u);
}

TEST(ImageFile, RefusedWithTheReason) {
    TempFolder tmp;
    WriteFile(tmp.file("empty.enc"), "");
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {tmp.file("missing.enc"), "no such file"},
        {tmp.path().string(), "not a file"},
        {tmp.file("empty.enc"), "empty"},
    };
    for (const Case& c : cases) {
        IMAGE image;
        std::string message;
        EXPECT_FALSE(LoadImage(c.path, &image, &message)) << c.path;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
    }
}

TEST(ImageFile, ChangeDuringTheRunIsNoticed) {
    TempFolder tmp;
    const std::string path = tmp.file("fw.enc");
    WriteFile(path, "0123456789");
    IMAGE image;
    std::string message;
    ASSERT_TRUE(LoadImage(path, &image, &message)) << message;
    EXPECT_FALSE(ImageChanged(image, true, &message)) << message;

    // Same size and, on a coarse clock, the same time: only the hash tells.
    WriteFile(path, "0123456780");
    // Putting back the recorded write time leaves only the content different from the loaded
    // image.
    std::filesystem::last_write_time(path, image.write_time);
    // Without hashing, same size and same time look unchanged; with hashing, the edit is found.
    EXPECT_FALSE(ImageChanged(image, false, &message));
    EXPECT_TRUE(ImageChanged(image, true, &message));
    EXPECT_NE(message.find("changed"), std::string::npos) << message;

    // One byte longer: the size alone shows the change, with no hash needed.
    WriteFile(path, "01234567890");
    EXPECT_TRUE(ImageChanged(image, false, &message));

    std::filesystem::remove(path);
    // A deleted file counts as changed, and the message says it is gone.
    EXPECT_TRUE(ImageChanged(image, false, &message));
    EXPECT_NE(message.find("gone"), std::string::npos) << message;
}
