// The `ports` command's output.
#pragma once

#include <string>
#include <vector>

#include "cli/port_scan.h"

// One line per port: the path, then what else is known, two blanks apart:
// "/dev/ttyUSB0  /dev/serial/by-id/usb-...  0403:6001 Maker Product serial A1".
std::string PortListText(const std::vector<PORT_ENTRY>& ports);

// One JSON array of objects {name, path, by_id, usb, system_name}; usb is
// null when unknown, system_name left out when empty.
std::string PortListJson(const std::vector<PORT_ENTRY>& ports);
