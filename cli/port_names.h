// Port names as the user gives them (COMn or a device path) and the device
// each one opens.
#pragma once

#include <string>
#include <vector>

// How COMn names map to devices: /dev/ttyS(n-1) on Linux, \\.\COMn on Windows.
enum class PORT_STYLE { POSIX, WINDOWS };

// The style of the platform the program runs on.
PORT_STYLE NativePortStyle();

// n for "COMn" (any case, n = 1..256), else 0.
int ComPortNumber(const std::string& name);

// The device `name` opens: a COMn name mapped after the style, anything
// else (a path) as it is.
std::string DevicePathFor(const std::string& name, PORT_STYLE style);

struct RESOLVED_PORT {
    std::string name;         // as given
    std::string device_path;  // what is opened
};

// Maps the names in order. false and a one-line message when one is empty,
// names a COM port that cannot exist ("COM0"), or opens the same device as
// an earlier one.
bool ResolvePorts(const std::vector<std::string>& names, PORT_STYLE style, std::vector<RESOLVED_PORT>* ports,
                  std::string* message);
