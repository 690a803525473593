// The port record's set-up and release, the same on every backend; the
// backend adds its share through port_backend.h.
#include "serial/port.h"

#include <new>

#include "serial/port_backend.h"

int InitPortRecord(TTYINFO** record) {
    if (record == nullptr) return -1;
    TTYINFO* tty = new (std::nothrow) TTYINFO();
    if (tty == nullptr) return -1;
    SetInitialPortValues(tty);
    if (!MakePortOs(tty)) {
        delete tty;
        return -1;
    }
    MakeDisplayFont(tty);
    *record = tty;
    return 1;
}

int FreePortRecord(TTYINFO* tty) {
    if (tty == nullptr) return 0;
    if (tty->connected.load()) ClosePort(tty);
    FreePortOs(tty);
    delete tty;
    return 1;
}
