#include <cstring>

#include "serial/ttyinfo.h"
#include "store/profile.h"
#include "store/store.h"

namespace {

constexpr char kProfileSection[] = "Tessmar_App";
constexpr char kProfileKey[] = "DefaultBaudRate";
// The text read when the key is absent. No row matches it, so it leads to
// the fallback rate rather than to 57600.
constexpr char kProfileDefault[] = "57600";
constexpr int kProfileValueMax = 98;
constexpr uint32_t kFallbackBaud = 56000;

struct BaudRow {
    const char* text;
    uint32_t rate;
};

// Searched in this order with a prefix match, so "3000" reads as 300 and
// "1100" as 110. There is deliberately no row for 57600.
constexpr BaudRow kBaudTable[] = {
    {"110", 110},     {"300", 300},     {"600", 600},       {"1200", 1200},     {"2400", 2400},
    {"4800", 4800},   {"9600", 9600},   {"14400", 14400},   {"19200", 19200},   {"38400", 38400},
    {"56000", 56000}, {"128000", 128000}, {"256000", 256000},
};

// Ports "1" to "8"; a "0" ends the table.
constexpr char kPortDigits[] = "123456780";

// A CR, LF or any other control character would go into every request
// frame and address a device that does not exist.
bool UsableDestination(const char* dest) {
    for (int i = 0; i < TRACE_FILE_DESTINATION_BYTES; ++i) {
        const unsigned char c = static_cast<unsigned char>(dest[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

void InitStore(STORE* store) {
    FileInit(&store->files);
    SetDriveRoot(&store->paths, nullptr);
    TraceQueueReset(&store->trace);
}

int ReadStoredDestination(STORE* store, char* dest) {
    const char* path = store->paths.trace_file;
    if (FileExists(path) != 0) return 0;
    if (FileOpenRead(&store->files, path) != 0) return 0;
    int read = FileRead(&store->files, dest, TRACE_FILE_DESTINATION_BYTES) == 0 && UsableDestination(dest) ? 1 : 0;
    if (read) dest[TRACE_FILE_DESTINATION_BYTES] = '\0';
    FileClose(&store->files);
    return read;
}

void WriteStoredDestination(STORE* store, const char* dest) {
    const char* path = store->paths.trace_file;
    if (FileExists(path) != 0) return;
    if (FileOpenWrite(&store->files, path) != 0) return;
    FileWrite(&store->files, dest, TRACE_FILE_DESTINATION_BYTES);
    FileClose(&store->files);
}

void RestorePortNumber(STORE* store, TTYINFO* tty) {
    if (tty == nullptr) return;
    char digit = '1';
    if (FileExists(PortFilePath()) == 0 && FileOpenRead(&store->files, PortFilePath()) == 0) {
        // An empty file leaves the "1".
        FileRead(&store->files, &digit, 1);
        FileClose(&store->files);
    }
    const signed char c = static_cast<signed char>(digit);
    for (int i = 0; kPortDigits[i] != '0'; ++i) {
        if (c == static_cast<signed char>(kPortDigits[i])) {
            tty->port_number = static_cast<uint8_t>(i + 1);
            return;
        }
    }
}

void RestoreBaudRate(STORE* store, TTYINFO* tty) {
    if (tty == nullptr) return;
    char value[kProfileValueMax];
    if (ProfileGetString(&store->paths, kProfileSection, kProfileKey, kProfileDefault, value, sizeof value) == 0) {
        tty->baud_rate = kFallbackBaud;
        return;
    }
    for (const BaudRow& row : kBaudTable) {
        if (std::strncmp(value, row.text, std::strlen(row.text)) == 0) {
            tty->baud_rate = row.rate;
            return;
        }
    }
    tty->baud_rate = kFallbackBaud;
}

void StorePortNumber(STORE* store, const TTYINFO* tty) {
    if (tty == nullptr) return;
    // Only a port the restore can read back is stored; anything else would
    // put a non-digit into the file.
    if (tty->port_number < 1 || tty->port_number > 8) return;
    const char digit = static_cast<char>('0' + tty->port_number);
    if (FileExists(PortFilePath()) == 0) {
        // Rewritten in place: the bytes behind the digit stay as they are.
        if (FileOpenWrite(&store->files, PortFilePath()) != 0) return;
    } else if (FileCreate(&store->files, PortFilePath()) != 0) {
        return;
    }
    FileWrite(&store->files, &digit, 1);
    FileClose(&store->files);
}

void StoreBaudRate(STORE* store, const TTYINFO* tty) {
    if (tty == nullptr) return;
    for (const BaudRow& row : kBaudTable) {
        if (row.rate == tty->baud_rate) {
            ProfileSetString(&store->paths, kProfileSection, kProfileKey, row.text);
            return;
        }
    }
    // A rate without a row (57600 after the 38->56 reset) leaves the profile alone.
}
