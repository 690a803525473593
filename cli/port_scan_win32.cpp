// COM ports from the serial device map the drivers keep in the registry,
// and from the DOS device names (ports that a driver maps elsewhere, and
// Wine's dosdevices links).
#include <windows.h>

#include <cstring>
#include <map>
#include <vector>

#include "cli/port_names.h"
#include "cli/port_scan.h"

namespace {

// Port number -> driver device name ("" when only the DOS name is known).
using FOUND = std::map<int, std::string>;

void FromDeviceMap(FOUND* found) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        char name[256];
        BYTE data[256];
        DWORD name_len = sizeof name;
        DWORD data_len = sizeof data - 1;
        DWORD type = 0;
        LONG status = RegEnumValueA(key, index, name, &name_len, nullptr, &type, data, &data_len);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        data[data_len] = '\0';
        const int n = ComPortNumber(reinterpret_cast<const char*>(data));
        if (n != 0) (*found)[n] = std::string(name, name_len);
    }
    RegCloseKey(key);
}

void FromDosDevices(FOUND* found) {
    std::vector<char> names(64 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD got = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
        if (got != 0) {
            for (const char* p = names.data(); *p != '\0'; p += std::strlen(p) + 1) {
                const int n = ComPortNumber(p);
                if (n != 0 && found->find(n) == found->end()) (*found)[n] = "";
            }
            return;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
        names.resize(names.size() * 4);
    }
}

}  // namespace

std::vector<PORT_ENTRY> ScanPorts() {
    FOUND found;
    FromDeviceMap(&found);
    FromDosDevices(&found);
    std::vector<PORT_ENTRY> ports;
    for (const auto& [number, system_name] : found) {
        PORT_ENTRY entry;
        entry.name = "COM" + std::to_string(number);
        entry.path = entry.name;
        entry.system_name = system_name;
        ports.push_back(entry);
    }
    return ports;
}
