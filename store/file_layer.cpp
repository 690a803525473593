#include "store/file_layer.h"

#include <filesystem>
#include <system_error>

namespace {

// Only a regular file (or a link to one) is opened, or a path where none
// exists yet for FileCreate. A FIFO would block the session's thread in the
// open until another program came to its other end; a folder or a device
// holds no settings and no image.
bool OpenableKind(const char* path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    switch (st.type()) {
        case std::filesystem::file_type::regular:
        case std::filesystem::file_type::not_found:
        case std::filesystem::file_type::none:  // status unknown: the open decides
            return true;
        default:
            return false;
    }
}

// Opening while a file is still open closes the old one first, so it is
// never left open behind the descriptor's back.
int OpenWith(FILE_LAYER* files, const char* path, const char* mode) {
    FileClose(files);
    if (path == nullptr || !OpenableKind(path)) return 1;
    files->file = std::fopen(path, mode);
    return files->file != nullptr ? 0 : 1;
}

}  // namespace

void FileInit(FILE_LAYER* files) { files->file = nullptr; }

void FileClose(FILE_LAYER* files) {
    if (files->file != nullptr) std::fclose(files->file);
    files->file = nullptr;
}

int FileOpenRead(FILE_LAYER* files, const char* path) { return OpenWith(files, path, "rb"); }

// "r+b" opens an existing file at offset 0 without creating or truncating it.
int FileOpenWrite(FILE_LAYER* files, const char* path) { return OpenWith(files, path, "r+b"); }

int FileCreate(FILE_LAYER* files, const char* path) { return OpenWith(files, path, "wb"); }

int FileRead(FILE_LAYER* files, void* buffer, int32_t count) {
    if (files->file == nullptr) return 1;
    if (count < 0) return 2;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(count), files->file);
    return got == static_cast<size_t>(count) ? 0 : 2;
}

int FileWrite(FILE_LAYER* files, const void* buffer, int32_t count) {
    if (files->file == nullptr) return 1;
    if (count <= 0) return 0;
    size_t put = std::fwrite(buffer, 1, static_cast<size_t>(count), files->file);
    // The stream buffers; a failing device shows only when it is flushed.
    if (put == 0 || std::fflush(files->file) != 0) return 2;
    return 0;
}

int FileSeekEnd(FILE_LAYER* files) {
    if (files->file == nullptr) return 1;
    std::fseek(files->file, 0, SEEK_END);
    return 0;
}

int FileSeekStart(FILE_LAYER* files, int32_t offset) {
    if (files->file == nullptr) return 1;
    if (offset < 0 || std::fseek(files->file, offset, SEEK_SET) != 0) return 2;
    return 0;
}

int FileMeasure(FILE_LAYER* files, int32_t* size) {
    if (files->file == nullptr) return 1;
    if (std::fseek(files->file, 0, SEEK_END) != 0) return 2;
    long end = std::ftell(files->file);
    if (end < 0 || end > INT32_MAX) return 2;
    if (size != nullptr) *size = static_cast<int32_t>(end);
    return 0;
}

int FileExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return 1;
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) return 1;
    return std::filesystem::exists(st) ? 0 : 1;
}

int FileStampOf(const char* path, FILE_STAMP* stamp) {
    if (path == nullptr || path[0] == '\0' || stamp == nullptr) return 1;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(INT64_MAX)) return 1;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, ec);
    if (ec) return 1;
    stamp->size = static_cast<int64_t>(size);
    stamp->modified = static_cast<int64_t>(modified.time_since_epoch().count());
    return 0;
}
