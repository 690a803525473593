/*
 * Checks DevicePathFor and ResolvePorts. DevicePathFor maps COMn, in any case, to /dev/ttyS(n−1)
 * in POSIX style or \\.\COMn in Windows style, and passes every other name through unchanged.
 * ResolvePorts applies it to a list in order, keeping each name as typed. It refuses empty names,
 * COM numbers that are out of range, and two names that reach the same device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/port_names.h"

TEST(PortNames, DevicePerStyle) {
    struct Case {
        const char* name;
        const char* posix;
        const char* windows;
    };
    // COM1 is ttyS0, so COM256 is ttyS255; Windows style writes the name in upper case, and names
    // without a number, such as COMX and COM, are left alone.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0", "\\\\.\\COM1"},
        {"com3", "/dev/ttyS2", "\\\\.\\COM3"},
        {"Com12", "/dev/ttyS11", "\\\\.\\COM12"},
        {"COM256", "/dev/ttyS255", "\\\\.\\COM256"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
        {"\\\\.\\COM10", "\\\\.\\COM10", "\\\\.\\COM10"},
        {"COMX", "COMX", "COMX"},
        {"COM", "COM", "COM"},
        {"ttyS0", "ttyS0", "ttyS0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePathFor(c.name, PORT_STYLE::POSIX), c.posix) << c.name;
        EXPECT_EQ(DevicePathFor(c.name, PORT_STYLE::WINDOWS), c.windows) << c.name;
    }
}

TEST(PortNames, ResolvesInOrder) {
    std::vector<RESOLVED_PORT> ports;
    std::string message;
    // The result keeps the input order, and each entry keeps its typed name beside the device
    // path.
    ASSERT_TRUE(ResolvePorts({"COM2", "/dev/ttyUSB0", "com1"}, PORT_STYLE::POSIX, &ports, &message)) << message;
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "COM2");
    EXPECT_EQ(ports[0].device_path, "/dev/ttyS1");
    EXPECT_EQ(ports[1].device_path, "/dev/ttyUSB0");
    EXPECT_EQ(ports[2].name, "com1");
    EXPECT_EQ(ports[2].device_path, "/dev/ttyS0");
}

// Two runs on one device would fight over it; a COM name that cannot exist
// is a typing error, not a file.
TEST(PortNames, RefusesWhatCannotBeRun) {
    struct Case {
        std::vector<std::string> names;
        PORT_STYLE style;
        const char* names_in_message;
    };
    // COM0 and COM257 lie outside 1 to 256, and COM0000001 is refused as well. Duplicates are
    // found by device path, so COM3 and /dev/ttyS2 clash on POSIX, even when the repeat is not
    // adjacent.
    const Case cases[] = {
        {{"COM0"}, PORT_STYLE::POSIX, "COM0"},
        {{"COM257"}, PORT_STYLE::WINDOWS, "COM257"},
        {{"COM0000001"}, PORT_STYLE::POSIX, "COM0000001"},
        {{""}, PORT_STYLE::POSIX, "empty"},
        {{"COM3", "com3"}, PORT_STYLE::POSIX, "same port"},
        {{"COM3", "/dev/ttyS2"}, PORT_STYLE::POSIX, "same port"},
        {{"\\\\.\\COM3", "COM3"}, PORT_STYLE::WINDOWS, "same port"},
        {{"/dev/ttyUSB0", "COM1", "/dev/ttyUSB0"}, PORT_STYLE::POSIX, "same port"},
    };
    for (const Case& c : cases) {
        std::vector<RESOLVED_PORT> ports;
        std::string message;
        EXPECT_FALSE(ResolvePorts(c.names, c.style, &ports, &message)) << c.names[0];
        EXPECT_NE(message.find(c.names_in_message), std::string::npos) << message;
    }
    // On Linux, COM3 and the Windows device name are different things.
    std::vector<RESOLVED_PORT> ports;
    std::string message;
    // On POSIX "\\.\COM3" is not a COM name, so it passes through unchanged and differs from
    // /dev/ttyS2.
    EXPECT_TRUE(ResolvePorts({"COM3", "\\\\.\\COM3"}, PORT_STYLE::POSIX, &ports, &message)) << message;
}
