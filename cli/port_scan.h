// The serial ports present on this computer (the `ports` command).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct USB_IDENTITY {
    std::string vendor_id;   // "0403"
    std::string product_id;  // "6001"
    std::string manufacturer;
    std::string product;
    std::string serial;
};

struct PORT_ENTRY {
    std::string name;                 // "ttyUSB0", "COM3"
    std::string path;                 // what --port takes: "/dev/ttyUSB0", "COM3"
    std::vector<std::string> by_id;   // Linux: its /dev/serial/by-id names
    std::optional<USB_IDENTITY> usb;  // when the port sits on a USB device
    std::string system_name;          // Windows: the driver's device, "\Device\Serial0"
};

// In a natural order: ttyS2 before ttyS10, COM2 before COM10.
std::vector<PORT_ENTRY> ScanPorts();
