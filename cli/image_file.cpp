/*
 * Reads a firmware image into memory with its SHA-256 and the file's size and write time. It can
 * later tell whether the file on disk still matches. LoadImage fills the IMAGE record.
 * ImageChanged compares against that record, by size and time or also by hashing the file again.
 */
#include "cli/image_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "cli/sha256.h"

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Takes the raw bytes, whitespace included; only bad() is treated as a read failure.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool LoadImage(const std::string& path, IMAGE* image, std::string* message) {
    *image = IMAGE{};
    image->path = path;
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        *message = "image " + path + ": no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *message = "image " + path + ": not a file";
        return false;
    }
    // Size and time are taken before the read, for ImageChanged to compare against later; the time
    // is asked only if the size call set no error.
    image->file_size = std::filesystem::file_size(path, ec);
    if (!ec) image->write_time = std::filesystem::last_write_time(path, ec);
    if (ec) {
        *message = "image " + path + ": " + ec.message();
        return false;
    }
    if (image->file_size > IMAGE_SIZE_MAX) {
        *message = "image " + path + ": too large (" + std::to_string(image->file_size) + " bytes)";
        return false;
    }
    if (!ReadWhole(path, &image->bytes)) {
        *message = "image " + path + ": cannot be read";
        return false;
    }
    // A byte count that differs from the size taken just before means the file was written between
    // the two.
    if (image->bytes.size() != image->file_size) {
        *message = "image " + path + ": changed while it was read";
        return false;
    }
    // Checked after the size match, so a zero-byte file ends here with its own message.
    if (image->bytes.empty()) {
        *message = "image " + path + ": the file is empty";
        return false;
    }
    image->sha256 = Sha256Hex(image->bytes.data(), image->bytes.size());
    if (image->sha256.empty()) {
        *message = "image " + path + ": SHA-256 could not be computed";
        return false;
    }
    return true;
}

bool ImageChanged(const IMAGE& image, bool rehash, std::string* message) {
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(image.path, ec);
    std::filesystem::file_time_type time{};
    if (!ec) time = std::filesystem::last_write_time(image.path, ec);
    if (ec) {
        *message = "image " + image.path + ": gone during the run";
        return true;
    }
    if (size != image.file_size || time != image.write_time) {
        *message = "image " + image.path + ": changed during the run";
        return true;
    }
    if (!rehash) return false;
    std::vector<uint8_t> now;
    // A file that can no longer be read also counts as changed, since its hash cannot match.
    if (!ReadWhole(image.path, &now) || Sha256Hex(now.data(), now.size()) != image.sha256) {
        *message = "image " + image.path + ": changed during the run";
        return true;
    }
    return false;
}
