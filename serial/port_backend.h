// The backend's part in the port record's life (port.cpp holds the rest).
// Each backend (Win32 or POSIX) defines these beside the functions of port.h.
#pragma once

struct TTYINFO;

// Makes the backend's share of a fresh record (tty->os). false when it
// could not be had; nothing is left behind then.
bool MakePortOs(TTYINFO* tty);

// Releases tty->os with everything it holds, and the label font. The port
// is closed by then.
void FreePortOs(TTYINFO* tty);
