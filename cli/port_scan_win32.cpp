// COM ports from the serial device map the drivers keep in the registry,
// and from the DOS device names COM1 to COM256.
#include <windows.h>

#include <map>
#include <vector>

#include "cli/port_names.h"
#include "cli/port_scan.h"

namespace {

constexpr int COM_NUMBER_LAST = 256;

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

// Ports whose driver keeps no entry in the device map still have a DOS
// name. (Wine knows only the ports its mount manager found: a link added
// by hand to dosdevices/ has neither.)
void FromDosDevices(FOUND* found) {
    for (int n = 1; n <= COM_NUMBER_LAST; ++n) {
        const std::string name = "COM" + std::to_string(n);
        char target[512];
        if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0 && found->find(n) == found->end())
            (*found)[n] = "";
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
