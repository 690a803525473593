// The Linux scanner, on a tree that a test can fake.
#pragma once

#include <string>
#include <vector>

#include "cli/port_scan.h"

// ttyS*, ttyUSB* and ttyACM* of <root>/sys/class/tty that have a device
// (for ttyS, one whose UART type is known, so not the kernel's empty
// placeholders) and a node in <root>/dev; with the names in
// <root>/dev/serial/by-id that lead to them and the USB identity of the
// nearest USB device above them. Paths are reported without the root.
std::vector<PORT_ENTRY> ScanPortsUnder(const std::string& root);
