/*
 * Passes the profile calls to the Windows profile API: the user's own profile when the root is the
 * platform's own, otherwise the INI file at profile_file.
 */
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "store/profile.h"

int ProfileGetString(const STORE_PATHS* paths, const char* section, const char* key, const char* fallback,
                     char* out, int cap) {
    // A null or zero-sized buffer returns 0 before any API call.
    if (out == nullptr || cap <= 0) return 0;
    if (paths->own_root)
        return static_cast<int>(GetProfileStringA(section, key, fallback, out, static_cast<DWORD>(cap)));
    return static_cast<int>(
        GetPrivateProfileStringA(section, key, fallback, out, static_cast<DWORD>(cap), paths->profile_file));
}

bool ProfileSetString(const STORE_PATHS* paths, const char* section, const char* key, const char* value) {
    if (paths->own_root) return WriteProfileStringA(section, key, value) != FALSE;
    // Another root may not have its windows folder yet.
    std::error_code ec;
    // The error code is dropped, so the write's own result is what is returned.
    std::filesystem::create_directories(std::filesystem::path(paths->profile_file).parent_path(), ec);
    return WritePrivateProfileStringA(section, key, value, paths->profile_file) != FALSE;
}
