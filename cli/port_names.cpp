/*
 * Turns the port names a user gives into the device paths to open. A name made of COM and digits,
 * in any case, is read as a number from 1 to 256 and mapped after the style; any other name passes
 * through as a path. ResolvePorts applies these helpers to a list in order and rejects an empty
 * name, an impossible COM number, or two names that reach one device.
 */
#include "cli/port_names.h"

#include <cctype>

namespace {

constexpr int COM_NUMBER_MAX = 256;

bool StartsWithCom(const std::string& name) {
    return name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M';
}

bool AllDigits(const std::string& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return from < text.size();
}

// "COM" and digits, whatever the number: such a name is never a path.
bool LooksLikeCom(const std::string& name) { return StartsWithCom(name) && AllDigits(name, 3); }

}  // namespace

int ComPortNumber(const std::string& name) {
    // More than three digits is refused before stoi is called, so "COM0007" gives 0 and a long
    // digit run never reaches the conversion.
    if (!LooksLikeCom(name) || name.size() > 6) return 0;
    int n = std::stoi(name.substr(3));
    return n >= 1 && n <= COM_NUMBER_MAX ? n : 0;
}

std::string DevicePathFor(const std::string& name, PORT_STYLE style) {
    int n = ComPortNumber(name);
    if (n == 0) return name;
    if (style == PORT_STYLE::WINDOWS) return "\\\\.\\COM" + std::to_string(n);
    // POSIX numbers its devices from zero, so COM1 opens /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool ResolvePorts(const std::vector<std::string>& names, PORT_STYLE style, std::vector<RESOLVED_PORT>* ports,
                  std::string* message) {
    ports->clear();
    for (const std::string& name : names) {
        if (name.empty()) {
            *message = "--port: an empty port name";
            return false;
        }
        if (LooksLikeCom(name) && ComPortNumber(name) == 0) {
            *message = "--port: there is no port " + name + " (COM1 to COM256)";
            return false;
        }
        RESOLVED_PORT port{name, DevicePathFor(name, style)};
        // The check compares device paths, so "com3" and "COM3" clash, and so do "COM1" and
        // "/dev/ttyS0" under POSIX. On failure, ports keeps the names resolved before the bad one.
        for (const RESOLVED_PORT& earlier : *ports) {
            if (earlier.device_path == port.device_path) {
                *message = "--port: " + name + " and " + earlier.name + " are the same port";
                return false;
            }
        }
        ports->push_back(port);
    }
    return true;
}
