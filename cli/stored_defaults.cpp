// The store's rules read into a port record of our own; this is the one
// place that calls them for the command line.
#include "cli/stored_defaults.h"

#include <memory>

#include "serial/ttyinfo.h"
#include "store/store.h"

STORED_DEFAULTS LoadStoredDefaults(const char* drive_root) {
    auto tty = std::make_unique<TTYINFO>();
    SetInitialPortValues(tty.get());
    STORE store;
    InitStore(&store);
    SetDriveRoot(&store.paths, drive_root);
    RestorePortNumber(&store, tty.get());
    RestoreBaudRate(&store, tty.get());
    FileClose(&store.files);
    return {"COM" + std::to_string(tty->port_number), tty->baud_rate};
}
