// The POSIX backend's share of the port record.
#pragma once

#include <pthread.h>
#include <unistd.h>

#include "serial/owned.h"

struct FD_KIND {
    using VALUE = int;
    static int Invalid() { return -1; }
    static void Close(int fd) { close(fd); }
};

struct PORT_OS {
    // The open device; invalid while the record is idle. OpenPort sets it
    // before the receive thread starts and ClosePort resets it after the
    // join, so the thread only ever sees one value.
    OWNED<FD_KIND> fd;
    // Wake-up of the receive thread's wait (the emptied event mask of the
    // Win32 side): ClosePort writes a byte after clearing `connected`. Both
    // ends live as long as the record.
    OWNED<FD_KIND> wake_read;
    OWNED<FD_KIND> wake_write;
    // The receive thread of the open connection; joined by ClosePort.
    pthread_t thread{};
    bool thread_running = false;
};
