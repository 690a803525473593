/*
 * Windows version of the atomic replace. It writes the temporary file in one call, flushes it,
 * closes it, and moves it over the target with replace and write-through.
 */
#include <windows.h>

#include "cli/atomic_file.h"

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* message) {
    const std::string temp = path + ".tmp." + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *message = path + ": cannot be written (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD put = 0;
    // A short write counts as failure, as does a failed write or flush.
    bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &put, nullptr) &&
              put == content.size() && FlushFileBuffers(file);
    // The error is read before CloseHandle, which may overwrite the last error.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (ok && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temp.c_str());
        *message = path + ": cannot be written (error " + std::to_string(error) + ")";
        return false;
    }
    return true;
}
