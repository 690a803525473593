// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of
// the file as one piece, whoever else appends.
#include <windows.h>

#include "cli/record_file.h"

bool AppendRecordLine(const std::string& path, const std::string& line, std::string* message) {
    const std::string text = line + "\n";
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *message = "record " + path + ": cannot be opened (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD put = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || put != text.size()) {
        *message = "record " + path + ": write failed (error " + std::to_string(error) + ")";
        return false;
    }
    return true;
}
