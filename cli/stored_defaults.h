// The defaults the window would start with: the port from "Port.txt" in
// the current folder (else COM1) and the stored speed (DefaultBaudRate,
// else 56000). The store's own rules decide; this reads them.
#pragma once

#include <cstdint>
#include <string>

struct STORED_DEFAULTS {
    std::string port;  // "COMn"
    uint32_t baud;
};

// `drive_root`: where the profile lies; null is the platform's own root.
STORED_DEFAULTS LoadStoredDefaults(const char* drive_root = nullptr);
