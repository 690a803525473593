// The serial backend on the Win32 communications API: overlapped transfers
// on the COM device, a receive thread waiting for EV_RXCHAR, the label font.
// Threads: the window thread runs everything here but ReceiveLoop and
// ReadQueuedBytes, which the receive thread of an open port runs. They
// share `connected`, the response fields (see ttyinfo.h) and the wake event.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <new>

#include "serial/port.h"
#include "serial/port_backend.h"
#include "serial/port_os_win32.h"

static_assert(sizeof(LOG_FONT) == sizeof(LOGFONTA), "LOG_FONT must have LOGFONTA's layout");
static_assert(offsetof(LOG_FONT, lfWeight) == offsetof(LOGFONTA, lfWeight), "LOG_FONT layout");
static_assert(offsetof(LOG_FONT, lfItalic) == offsetof(LOGFONTA, lfItalic), "LOG_FONT layout");
static_assert(offsetof(LOG_FONT, lfPitchAndFamily) == offsetof(LOGFONTA, lfPitchAndFamily), "LOG_FONT layout");
static_assert(offsetof(LOG_FONT, lfFaceName) == offsetof(LOGFONTA, lfFaceName), "LOG_FONT layout");
static_assert(sizeof(LOG_FONT::lfFaceName) == LF_FACESIZE, "LOG_FONT layout");

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kReadBlock = 80;
constexpr DWORD kWriteGiveUpMs = 1000;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
// How long ClosePort lets the thread run before it empties the mask again.
constexpr DWORD kCloseRewakeMs = 200;

// A wait that brings no character is never followed by another at once.
// Under Wine a wait on a pseudo-terminal does not block: it ends within
// about 2 ms with an empty mask or ERROR_OPERATION_ABORTED, and each wait
// costs Wine a thread of its own (here about 3 ms of CPU with the server's
// share, and memory), so going straight back burns a third of a core.
// After such a quiet wake the thread looks at the input queue itself:
// every kListenPollMs while the line has been busy within the last
// kListenMs (an answer is due), otherwise every kDozeMs, asleep on the
// wake event; it waits afresh once kRewaitMs have passed quietly. The
// transmitter ends a doze when a request goes out and ClosePort when it
// closes, so an answer is taken within a few milliseconds and ClosePort
// never waits long. A poll or a doze costs about 50 us.
constexpr DWORD kListenPollMs = 2;
constexpr DWORD kListenMs = 1000;
constexpr DWORD kDozeMs = 100;
constexpr DWORD kRewaitMs = 5000;

DWORD QueuedCount(HANDLE port) {
    COMSTAT stat{};
    DWORD errors = 0;
    return ClearCommError(port, &errors, &stat) ? stat.cbInQue : 0;
}

// The thread's course after a quiet wake. true as soon as bytes are queued;
// false when it is time for a fresh wait or the port is closing. `busy_at`
// is the tick count of the line's last sign of life.
bool BytesAfterQuietWake(TTYINFO* tty, HANDLE port, DWORD* busy_at) {
    PORT_OS* os = tty->os;
    const DWORD quiet_at = GetTickCount();
    for (;;) {
        if (!tty->connected.load()) return false;
        if (QueuedCount(port) > 0) return true;
        const DWORD now = GetTickCount();
        if (now - *busy_at < kListenMs) {
            // Sleep, not a timed wait on the event: under Wine it needs no
            // call to the server, which makes it the cheaper of the two.
            Sleep(kListenPollMs);
            continue;
        }
        if (now - quiet_at >= kRewaitMs) return false;
        os->dozing.store(true);
        const DWORD woken = WaitForSingleObject(os->wake, kDozeMs);
        os->dozing.store(false);
        if (woken == WAIT_OBJECT_0) *busy_at = GetTickCount();  // a request went out
    }
}

DWORD WINAPI ReceiveThreadEntry(LPVOID arg) {
    return ReceiveLoop(static_cast<TTYINFO*>(arg));
}

// The record's prefix ("COM") and number; `device_path` instead when it is set.
void DeviceName(const TTYINFO* tty, char* name, size_t cap) {
    if (tty->device_path[0] != '\0') {
        snprintf(name, cap, "%.*s", static_cast<int>(cap) - 1, tty->device_path);
        return;
    }
    // Numbers from 10 on are reached only through the device namespace.
    snprintf(name, cap, "%s%.*s%d", tty->port_number >= 10 ? "\\\\.\\" : "", DEVICE_PREFIX_MAX - 1,
             tty->device_prefix, static_cast<int>(tty->port_number));
}

}  // namespace

bool MakePortOs(TTYINFO* tty) {
    PORT_OS* os = new (std::nothrow) PORT_OS();
    if (os == nullptr) return false;
    os->read_event.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    os->write_event.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    os->wake.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!os->read_event.valid() || !os->write_event.valid() || !os->wake.valid()) {
        delete os;
        return false;
    }
    os->read_ov.hEvent = os->read_event;
    os->write_ov.hEvent = os->write_event;
    tty->os = os;
    return true;
}

// Deleting the share closes its events and the label font with it.
void FreePortOs(TTYINFO* tty) {
    delete tty->os;
    tty->os = nullptr;
    tty->display_font = nullptr;
}

int MakeDisplayFont(TTYINFO* tty) {
    if (tty == nullptr || tty->os == nullptr) return 0;
    tty->os->font.reset(CreateFontIndirectA(reinterpret_cast<const LOGFONTA*>(&tty->log_font)));
    tty->display_font = tty->os->font;
    return 1;
}

bool OpenPort(TTYINFO* tty) {
    if (tty == nullptr || tty->os == nullptr) return false;
    if (tty->connected.load()) return false;  // never replace an open connection
    PORT_OS* os = tty->os;

    char name[DEVICE_PATH_MAX + 8];
    DeviceName(tty, name, sizeof name);
    os->port.reset(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    if (!os->port.valid()) return false;

    SetCommMask(os->port, EV_RXCHAR);
    SetupComm(os->port, kQueueSize, kQueueSize);
    PurgeComm(os->port, kPurgeAll);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 1000;
    timeouts.WriteTotalTimeoutMultiplier = tty->baud_rate != 0 ? 19200 / tty->baud_rate : 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    SetCommTimeouts(os->port, &timeouts);

    if (!ApplyPortSettings(tty)) {
        tty->connected.store(0);
        os->port.reset();
        return false;
    }

    tty->connected.store(1);
    ResetEvent(os->wake);  // a wake-up left by the last ClosePort
    // Started suspended, so the id is recorded before the thread can run
    // and clear it: a thread that ends at once is never taken for running.
    DWORD thread_id = 0;
    os->thread.reset(CreateThread(nullptr, 0, ReceiveThreadEntry, tty, CREATE_SUSPENDED, &thread_id));
    if (!os->thread.valid()) {
        tty->connected.store(0);
        os->port.reset();
        return false;
    }
    tty->reader_thread_id.store(thread_id);
    ResumeThread(os->thread);

    EscapeCommFunction(os->port, SETDTR);
    return true;
}

bool ApplyPortSettings(TTYINFO* tty) {
    if (tty == nullptr || tty->os == nullptr || !tty->os->port.valid()) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(tty->os->port, &dcb);
    dcb.BaudRate = tty->baud_rate;
    dcb.ByteSize = tty->byte_size;
    dcb.Parity = tty->parity;
    dcb.StopBits = tty->stop_bits;
    bool dtrdsr = (tty->flow_ctrl & FLOW_DTRDSR) != 0;
    bool rtscts = (tty->flow_ctrl & FLOW_RTSCTS) != 0;
    bool xonxoff = (tty->flow_ctrl & FLOW_XONXOFF) != 0;
    dcb.fOutxDsrFlow = dtrdsr ? 1 : 0;
    dcb.fDtrControl = dtrdsr ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = rtscts ? 1 : 0;
    dcb.fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = xonxoff ? 1 : 0;
    dcb.fInX = dcb.fOutX;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    return SetCommState(tty->os->port, &dcb) != 0;
}

int ClosePort(TTYINFO* tty) {
    if (tty == nullptr) return 0;
    if (!tty->connected.load()) return 1;
    PORT_OS* os = tty->os;
    tty->connected.store(0);
    SetEvent(os->wake);
    SetCommMask(os->port, 0);
    if (os->thread.valid()) {
        // Waiting on the thread itself returns only after its last access
        // and costs nothing while it drains. The mask is emptied again now
        // and then in case a driver let a wait begin after the first one.
        while (WaitForSingleObject(os->thread, kCloseRewakeMs) == WAIT_TIMEOUT) SetCommMask(os->port, 0);
        os->thread.reset();
    }
    tty->reader_thread_id.store(0);
    EscapeCommFunction(os->port, CLRDTR);
    PurgeComm(os->port, kPurgeAll);
    os->port.reset();
    return 1;
}

uint32_t ReceiveLoop(TTYINFO* tty) {
    PORT_OS* os = tty->os;
    const HANDLE port = os->port;
    uint32_t exit_code = 1;
    // The thread's own event, for its overlapped waits.
    OWNED<OBJECT_HANDLE_KIND> event;
    event.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) {
        if (tty->notice != nullptr) tty->notice(tty->notice_context, "Failed to create event for thread!", "TTY Error!");
        exit_code = 0;
    } else if (!SetCommMask(port, EV_RXCHAR)) {
        exit_code = 0;
    } else {
        uint8_t block[kReadBlock];
        // The port has just been opened for a request: its answer is due.
        DWORD busy_at = GetTickCount();
        while (tty->connected.load()) {
            // The port is opened for overlapped transfers, so the wait needs
            // an OVERLAPPED record: without one it returns at once.
            OVERLAPPED ov{};
            ov.hEvent = event;
            DWORD mask = 0;
            if (!WaitCommEvent(port, &mask, &ov)) {
                DWORD ignored = 0;
                if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port, &ov, &ignored, TRUE))
                    mask = 0;
            }
            // Bytes already queued are taken as well (the quiet course looks
            // at the queue first): a character that came between the last
            // drain and the start of this wait may not raise an event of its
            // own with every driver.
            if (!(mask & EV_RXCHAR) && !BytesAfterQuietWake(tty, port, &busy_at)) continue;
            // The test of `connected` keeps a device that never pauses from
            // holding ClosePort for ever; what is left is purged by the close.
            uint32_t got;
            uint32_t total = 0;
            while (tty->connected.load() && (got = ReadQueuedBytes(tty, block, kReadBlock)) > 0) {
                busy_at = GetTickCount();
                total += got;
                for (uint32_t i = 0; i < got; ++i) CollectResponseByte(tty, block[i]);
            }
            if (total > 0 && tty->received != nullptr) tty->received(tty->received_context);
        }
    }
    event.reset();
    // The thread's last access to the record; the handle is ClosePort's.
    tty->reader_thread_id.store(0);
    return exit_code;
}

uint32_t ReadQueuedBytes(TTYINFO* tty, uint8_t* dest, uint32_t max) {
    PORT_OS* os = tty->os;
    COMSTAT stat{};
    DWORD errors = 0;
    ClearCommError(os->port, &errors, &stat);
    DWORD n = stat.cbInQue < max ? stat.cbInQue : max;
    if (n == 0) return 0;
    DWORD got = 0;
    if (ReadFile(os->port, dest, n, &got, &os->read_ov)) return got;
    if (GetLastError() != ERROR_IO_PENDING) {
        ClearCommError(os->port, &errors, &stat);
        return 0;
    }
    for (;;) {
        if (GetOverlappedResult(os->port, &os->read_ov, &got, TRUE)) return got;
        if (GetLastError() != ERROR_IO_INCOMPLETE) break;
    }
    ClearCommError(os->port, &errors, &stat);
    return got;
}

// TransmitByte leaves no write pending (each one finished or cancelled), so
// the flush waits only for what the driver still holds.
int DrainPort(TTYINFO* tty) {
    if (tty == nullptr || tty->os == nullptr || !tty->os->port.valid()) return 0;
    FlushFileBuffers(tty->os->port);
    return 1;
}

int TransmitByte(TTYINFO* tty, uint8_t byte) {
    if (tty == nullptr) return 0;
    PORT_OS* os = tty->os;
    if (os == nullptr || !os->port.valid()) return 1;
    // A request goes out: a dozing receive thread listens for its answer.
    if (os->dozing.exchange(false)) SetEvent(os->wake);
    DWORD written = 0;
    if (WriteFile(os->port, &byte, 1, &written, &os->write_ov)) return 1;
    if (GetLastError() != ERROR_IO_PENDING) return 1;  // lost
    if (WaitForSingleObject(os->write_ov.hEvent, kWriteGiveUpMs) == WAIT_OBJECT_0) {
        GetOverlappedResult(os->port, &os->write_ov, &written, FALSE);
        return 1;
    }
    // Given up: the transfer must be over before write_ov (and `byte`) are
    // used again, so cancel it and wait for its end.
    CancelIoEx(os->port, &os->write_ov);
    GetOverlappedResult(os->port, &os->write_ov, &written, TRUE);
    return 1;
}
