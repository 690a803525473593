// The firmware image, read once and hashed at the start of an upgrade, and
// the check that the file on disk is still what was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct IMAGE {
    std::string path;
    std::vector<uint8_t> bytes;
    std::string sha256;  // lowercase hex
    // The file as it was when read, to notice a change later.
    uintmax_t file_size = 0;
    std::filesystem::file_time_type write_time{};
};

// The largest image the transfer can count (its offsets are 32-bit).
constexpr uintmax_t IMAGE_SIZE_MAX = 0x7FFFFFFF;

// false and a one-line message when the file is missing, unreadable, empty,
// too large, or could not be hashed.
bool LoadImage(const std::string& path, IMAGE* image, std::string* message);

// true and a one-line message when the file is gone or its size or time
// differ from what was read; with `rehash`, also when its bytes hash
// differently (a change that kept size and time).
bool ImageChanged(const IMAGE& image, bool rehash, std::string* message);
