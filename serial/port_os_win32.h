// The Win32 backend's share of the port record.
#pragma once

#include <windows.h>

#include <atomic>

#include "serial/owned.h"

// CreateFile's handles: INVALID_HANDLE_VALUE when there is none.
struct FILE_HANDLE_KIND {
    using VALUE = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

// Events and threads: null when there is none.
struct OBJECT_HANDLE_KIND {
    using VALUE = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct FONT_KIND {
    using VALUE = HFONT;
    static HFONT Invalid() { return nullptr; }
    static void Close(HFONT font) { DeleteObject(font); }
};

struct PORT_OS {
    // The open COM port; invalid while the record is idle. OpenPort sets it
    // before the receive thread starts and ClosePort resets it after the
    // thread has ended, so the thread sees one value only.
    OWNED<FILE_HANDLE_KIND> port;
    // Completion records, each with a manual-reset event made with the
    // record for its life. read_ov is the receive thread's alone, write_ov
    // the window thread's alone.
    OWNED<OBJECT_HANDLE_KIND> read_event;
    OWNED<OBJECT_HANDLE_KIND> write_event;
    OVERLAPPED read_ov{};
    OVERLAPPED write_ov{};
    // The receive thread of the open connection; invalid when none.
    // ClosePort waits on it and closes it.
    OWNED<OBJECT_HANDLE_KIND> thread;
    // The label font the record's display_font shows.
    OWNED<FONT_KIND> font;
    // Ends the receive thread's doze after a wait that brought nothing
    // (auto-reset, made with the record for its life). `dozing` is true
    // while the thread sleeps on it: the transmitter sets the event only
    // then, once per request rather than once per byte; ClosePort sets it
    // always, OpenPort clears it.
    OWNED<OBJECT_HANDLE_KIND> wake;
    std::atomic<bool> dozing{false};
};
