// Appending with FILE_APPEND_DATA puts each write at the end; Windows does
// that as one piece, but Wine finds the end and writes in two steps. A lock
// on one byte far past any record (a byte-range lock, so readers of the
// lines are never held up) makes every writer that appends take turns.
#include <windows.h>

#include "cli/record_file.h"

namespace {

// Locks may lie beyond the end of a file; no record reaches this offset.
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;

}  // namespace

bool AppendRecordLine(const std::string& path, const std::string& line, std::string* message) {
    const std::string text = line + "\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *message = "record " + path + ": cannot be opened (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    OVERLAPPED turn{};
    turn.OffsetHigh = kTurnOffsetHigh;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    DWORD put = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    const DWORD error = GetLastError();
    if (locked) UnlockFileEx(file, 0, 1, 0, &turn);
    CloseHandle(file);
    if (!ok || put != text.size()) {
        *message = "record " + path + ": write failed (error " + std::to_string(error) + ")";
        return false;
    }
    return true;
}
