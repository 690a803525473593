// Where the stored settings lie. A drive root stands for drive "c:"; below
// it the files sit where they would on drive c: (and where Wine keeps them
// in its prefix's drive_c):
//   trace file  <root>/VcProjects/tessmar/RdFlash.txt
//   profile     <root>/windows/win.ini, section [Tessmar_App]
// "Port.txt" stays relative to the current folder.
#pragma once

constexpr int STORE_PATH_MAX = 512;
// Room below the root for the longest path under it.
constexpr int DRIVE_ROOT_MAX = STORE_PATH_MAX - 64;

struct STORE_PATHS {
    char drive_root[DRIVE_ROOT_MAX];  // a longer root is cut
    char trace_file[STORE_PATH_MAX];
    char profile_file[STORE_PATH_MAX];
    // The platform's own root: on Windows drive c: itself, with the user's
    // own profile in place of profile_file.
    bool own_root;
};

// Points the paths at `root`; null or "" is the platform's own root: "c:"
// on Windows, "$HOME/.tessmar/drive_c" elsewhere.
void SetDriveRoot(STORE_PATHS* paths, const char* root);

// Per platform: the own root into `out` (cap characters).
void DefaultDriveRoot(char* out, int cap);

const char* PortFilePath();
