/*
 * Checks ScanPortsUnder, which lists serial ports from a sys and dev tree under a given root. The
 * FakeTree fixture builds that tree in a temporary folder. Each tty under sys/class/tty links to a
 * folder in sys/devices/virtual/tty, with an optional device link, type file and dev entry, and
 * USB devices hold their id and text files. The tests show which ttys count as ports, their order,
 * and how USB identity and by-id names are found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/port_scan_linux.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A small /sys and /dev as the kernel lays them out.
class FakeTree : public ::testing::Test {
protected:
    // Both folders exist before each test, so a tree with no ports is still well formed.
    void SetUp() override {
        fs::create_directories(root() / "sys/class/tty");
        fs::create_directories(root() / "dev/serial/by-id");
    }
    fs::path root() const { return tmp.path(); }

    // /sys/class/tty/<name>, its device link to sys/devices/<device> (none
    // when empty), its UART type when given, and a /dev node when wanted.
    void Tty(const std::string& name, const std::string& device, const std::string& type = "", bool node = true) {
        // Each class entry is a symlink to the tty's own folder, which may get a device link and a
        // type file.
        const fs::path tty = root() / "sys/devices/virtual/tty" / name;
        fs::create_directories(tty);
        fs::create_directory_symlink(tty, root() / "sys/class/tty" / name);
        if (!device.empty()) {
            fs::create_directories(root() / "sys/devices" / device);
            // The device link is where the scan starts its walk upward looking for USB identity
            // files.
            fs::create_directory_symlink(root() / "sys/devices" / device, tty / "device");
        }
        // The type value ends in a newline, as sysfs files do.
        if (!type.empty()) WriteFile((tty / "type").string(), type + "\n");
        // An empty file at dev/<name> is the port's node.
        if (node) WriteFile((root() / "dev" / name).string(), "");
    }
    void UsbDevice(const std::string& device, const std::string& vendor, const std::string& product_id,
                   const std::string& maker, const std::string& product, const std::string& serial) {
        // Each attribute is written with a trailing newline; the serial file is left out when no
        // serial is given.
        const fs::path d = root() / "sys/devices" / device;
        fs::create_directories(d);
        WriteFile((d / "idVendor").string(), vendor + "\n");
        WriteFile((d / "idProduct").string(), product_id + "\n");
        WriteFile((d / "manufacturer").string(), maker + "\n");
        WriteFile((d / "product").string(), product + "\n");
        if (!serial.empty()) WriteFile((d / "serial").string(), serial + "\n");
    }
    void ById(const std::string& link, const std::string& target) {
        // Relative targets such as "../../ttyUSB0" resolve from dev/serial/by-id to the node in
        // dev.
        fs::create_symlink(target, root() / "dev/serial/by-id" / link);
    }
    TempFolder tmp;
};

}  // namespace

// ttyS1 is left out by its type 0, ttyS2 by its missing device, ttyS3 by its missing node, and
// tty0 and console by having no device. ttyUSBx is left out too.
TEST_F(FakeTree, ListsRealPortsInNaturalOrder) {
    Tty("ttyS0", "pnp0/00:04", "4");
    Tty("ttyS1", "platform/serial8250", "0");    // the kernel's placeholder: no UART
    Tty("ttyS10", "platform/serial8250", "4");
    Tty("ttyS2", "", "4");                       // no device
    Tty("ttyS3", "pnp0/00:05", "4", false);      // no node in /dev
    Tty("ttyACM10", "pci0000:00/usb1/1-3/1-3:1.0");
    Tty("ttyACM2", "pci0000:00/usb1/1-4/1-4:1.0");
    Tty("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
    Tty("tty0", "");
    Tty("console", "");
    Tty("ttyUSBx", "pci0000:00/usb1/1-2/1-2:1.0/ttyUSBx");
    std::vector<std::string> paths;
    for (const PORT_ENTRY& p : ScanPortsUnder(root().string())) paths.push_back(p.path);
    // The order is grouped ttyS, then ttyUSB, then ttyACM, with numbers compared as numbers, so
    // ttyS0 comes before ttyS10 and ttyACM2 before ttyACM10.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyACM2",
                                               "/dev/ttyACM10"}));
}

TEST_F(FakeTree, UsbIdentityAndByIdNames) {
    // The USB device sits two levels above the tty's device folder, so the identity is found by
    // walking up.
    UsbDevice("pci0000:00/usb1/1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A1B2C3");
    Tty("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0");
    // No serial is given, so there is no serial file, and the port's serial below comes out empty.
    UsbDevice("pci0000:00/usb1/1-4", "2341", "0043", "Arduino (www.arduino.cc)", "Uno", "");
    Tty("ttyACM0", "pci0000:00/usb1/1-4/1-4:1.0");
    Tty("ttyS0", "pnp0/00:04", "4");
    ById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB0");
    ById("usb-Arduino_Uno-if00", "../../ttyACM0");

    const std::vector<PORT_ENTRY> ports = ScanPortsUnder(root().string());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "ttyS0");
    // ttyS0 hangs under pnp0 with no USB ancestor and no by-id link, so it gets neither.
    EXPECT_FALSE(ports[0].usb);
    EXPECT_TRUE(ports[0].by_id.empty());

    EXPECT_EQ(ports[1].name, "ttyUSB0");
    EXPECT_EQ(ports[1].by_id, (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"}));
    ASSERT_TRUE(ports[1].usb);
    EXPECT_EQ(ports[1].usb->vendor_id, "0403");
    EXPECT_EQ(ports[1].usb->product_id, "6001");
    EXPECT_EQ(ports[1].usb->manufacturer, "FTDI");
    EXPECT_EQ(ports[1].usb->product, "FT232R USB UART");
    EXPECT_EQ(ports[1].usb->serial, "A1B2C3");

    EXPECT_EQ(ports[2].name, "ttyACM0");
    EXPECT_EQ(ports[2].by_id, (std::vector<std::string>{"/dev/serial/by-id/usb-Arduino_Uno-if00"}));
    ASSERT_TRUE(ports[2].usb);
    EXPECT_EQ(ports[2].usb->vendor_id, "2341");
    EXPECT_EQ(ports[2].usb->serial, "");
}

// The walk up from a port's device stops at /sys: what lies above it is
// not a USB device of this port.
TEST_F(FakeTree, IdentityIsNeverTakenFromOutsideSys) {
    // Both idVendor files lie at or above sys, so neither may give the ttyS0 port a USB identity.
    WriteFile((root() / "idVendor").string(), "dead\n");
    WriteFile((root() / "sys/idVendor").string(), "beef\n");
    Tty("ttyS0", "platform/serial8250/tty/ttyS0", "4");
    const std::vector<PORT_ENTRY> ports = ScanPortsUnder(root().string());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_FALSE(ports[0].usb);
}

TEST_F(FakeTree, NothingThereIsAnEmptyList) {
    EXPECT_TRUE(ScanPortsUnder(root().string()).empty());
    // A missing root gives an empty list rather than an error.
    EXPECT_TRUE(ScanPortsUnder((root() / "missing").string()).empty());
}
