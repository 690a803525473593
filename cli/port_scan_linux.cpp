/*
 * Finds serial ports by listing <root>/sys/class/tty. It keeps ttyS, ttyUSB and ttyACM names that
 * have a device link and a node in dev, and drops ttyS entries whose UART type reads 0. Each kept
 * port gets its by-id links and, by climbing its canonical device path inside sys, the identity
 * held by the first directory with an idVendor file. Entries are sorted by family (ttyS, ttyUSB,
 * ttyACM) and then by number, so ttyS2 comes before ttyS10.
 */
#include "cli/port_scan_linux.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};

// The family's index and the number of a name like "ttyUSB3"; false for others.
bool ParseName(const std::string& name, size_t* family, long* number) {
    for (size_t f = 0; f < std::size(kFamilies); ++f) {
        const std::string prefix = kFamilies[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // A name with more than six digits or any non-digit is refused outright, which keeps stol
        // in range. Example: "ttyUSB3" gives family 1, number 3.
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        *family = f;
        *number = std::stol(digits);
        return true;
    }
    return false;
}

// A sysfs attribute's first line, without the line end; "" when absent.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The kernel keeps ttyS placeholders for UARTs that are not there; their
// type is 0 (unknown).
bool RealUart(const fs::path& tty) {
    const std::string type = ReadAttribute(tty / "type");
    // A missing type file reads as empty and the port is kept; only the exact text "0" drops it.
    return type.empty() || type != "0";
}

std::optional<USB_IDENTITY> UsbIdentity(const fs::path& tty, const fs::path& sys) {
    std::error_code ec;
    fs::path device = fs::canonical(tty / "device", ec);
    if (ec) return std::nullopt;
    const std::string top = sys.string();
    // Up from the tty's device to the USB device that holds it, never out of /sys.
    for (fs::path p = device; p.string().size() > top.size() && p.string().compare(0, top.size(), top) == 0;
         p = p.parent_path()) {
        if (fs::exists(p / "idVendor", ec)) {
            return USB_IDENTITY{ReadAttribute(p / "idVendor"), ReadAttribute(p / "idProduct"),
                                ReadAttribute(p / "manufacturer"), ReadAttribute(p / "product"),
                                ReadAttribute(p / "serial")};
        }
        if (p == p.parent_path()) break;
    }
    return std::nullopt;
}

std::vector<std::string> ByIdNames(const fs::path& node, const fs::path& by_id_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path target = fs::canonical(node, ec);
    if (ec) return names;
    for (const fs::directory_entry& link : fs::directory_iterator(by_id_folder, ec)) {
        std::error_code link_ec;
        // A link counts when it resolves to the same canonical path as the node; a link that fails
        // to resolve is skipped.
        if (fs::canonical(link.path(), link_ec) == target && !link_ec)
            names.push_back("/dev/serial/by-id/" + link.path().filename().string());
    }
    // Sorted so the list comes out in a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<PORT_ENTRY> ScanPortsUnder(const std::string& root) {
    // An empty root means the real filesystem. Reported paths always begin with /dev/, without the
    // root.
    const fs::path base(root.empty() ? "/" : root);
    std::error_code ec;
    // When sys cannot be resolved it stays empty, and no USB identity is looked up.
    const fs::path sys = fs::canonical(base / "sys", ec);
    struct FOUND {
        size_t family;
        long number;
        PORT_ENTRY entry;
    };
    std::vector<FOUND> found;
    // A missing class folder sets ec and ends the loop at once, so the result is an empty list.
    for (const fs::directory_entry& tty : fs::directory_iterator(base / "sys/class/tty", ec)) {
        const std::string name = tty.path().filename().string();
        size_t family;
        long number;
        if (!ParseName(name, &family, &number)) continue;
        std::error_code e;
        if (!fs::exists(tty.path() / "device", e)) continue;
        if (family == 0 && !RealUart(tty.path())) continue;
        const fs::path node = base / "dev" / name;
        if (!fs::exists(node, e)) continue;
        PORT_ENTRY entry;
        entry.name = name;
        entry.path = "/dev/" + name;
        entry.by_id = ByIdNames(node, base / "dev/serial/by-id");
        if (!sys.empty()) entry.usb = UsbIdentity(tty.path(), sys);
        found.push_back({family, number, entry});
    }
    // The family index follows kFamilies order, and the number compares as an integer rather than
    // as text.
    std::sort(found.begin(), found.end(), [](const FOUND& a, const FOUND& b) {
        return a.family != b.family ? a.family < b.family : a.number < b.number;
    });
    std::vector<PORT_ENTRY> ports;
    for (FOUND& f : found) ports.push_back(std::move(f.entry));
    return ports;
}

std::vector<PORT_ENTRY> ScanPorts() { return ScanPortsUnder("/"); }
