/*
 * Picks the drive root, the platform's own or the one given, and builds the trace and profile
 * paths under it; both paths are only valid after SetDriveRoot.
 */
#include "store/paths.h"

#include <cstdio>

void SetDriveRoot(STORE_PATHS* paths, const char* root) {
    paths->own_root = root == nullptr || root[0] == '\0';
    if (paths->own_root)
        DefaultDriveRoot(paths->drive_root, DRIVE_ROOT_MAX);
    else
        std::snprintf(paths->drive_root, DRIVE_ROOT_MAX, "%s", root);
    std::snprintf(paths->trace_file, STORE_PATH_MAX, "%s/VcProjects/tessmar/RdFlash.txt", paths->drive_root);
    std::snprintf(paths->profile_file, STORE_PATH_MAX, "%s/windows/win.ini", paths->drive_root);
}

const char* PortFilePath() { return "Port.txt"; }
