// Without drive letters, drive "c:" is a folder in the user's home.
#include <cstdio>
#include <cstdlib>

#include "store/paths.h"

void DefaultDriveRoot(char* out, int cap) {
    const char* home = std::getenv("HOME");
    std::snprintf(out, static_cast<size_t>(cap), "%s/.tessmar/drive_c",
                  (home != nullptr && home[0] != '\0') ? home : ".");
}
