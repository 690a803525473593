// The per-window port record: line settings, the open connection, the
// response hand-over between the receive thread and the window thread, the
// sequencer's tick countdown and the label font.
#pragma once

#include <atomic>
#include <cstdint>

#include "protocol/frame_codec.h"

constexpr int DEVICE_PATH_MAX = 256;
constexpr int DEVICE_PREFIX_MAX = 10;

constexpr uint8_t FLOW_DTRDSR = 0x01;
constexpr uint8_t FLOW_RTSCTS = 0x02;
constexpr uint8_t FLOW_XONXOFF = 0x04;

// Same layout as the platform's LOGFONTA, so the Win32 side can hand it to
// the font chooser and CreateFontIndirectA in place.
struct LOG_FONT {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};

// Backend-owned connection state: the port handle, the completion records
// and their events, the receive thread and its wake-up. Defined by the
// serial backend in use (Win32 or POSIX); opaque to the portable core.
struct PORT_OS;

struct TTYINFO {
    PORT_OS* os;  // created by InitPortRecord, released by FreePortRecord

    uint8_t port_number;
    // Window thread writes (OpenPort sets it before the receive thread
    // starts, ClosePort clears it before waking the thread); the receive
    // thread reads it before every wait.
    std::atomic<int32_t> connected;
    int32_t local_echo;
    int32_t new_line;
    int32_t auto_wrap;
    int32_t use_cn_receive;
    int32_t display_errors;
    uint8_t byte_size;
    uint8_t flow_ctrl;
    uint8_t parity;
    uint8_t stop_bits;
    uint32_t baud_rate;

    // Response hand-over. The count of bytes collected, the completion flag
    // and the number of the current arm share one word, `response_state`,
    // so each change of the hand-over is a single atomic step: the receive
    // thread stores a byte at response[count] and only then publishes, in
    // one release step, the incremented count and, when the expected length
    // is reached, the completion with it; the window thread stores
    // `response_expected`, then re-arms with one release store of count 0,
    // completion cleared and the next arm number. A byte the receive thread
    // stored under an arm that has since been replaced is not published.
    // Read the word through ResponseCount and ResponseComplete.
    uint8_t response[RESPONSE_MAX];
    std::atomic<int32_t> response_expected;
    std::atomic<uint64_t> response_state;

    int32_t wait_ticks;  // window thread only: the sequencer's countdown

    void* display_font;  // platform font handle (HFONT); null where there is none
    LOG_FONT log_font;
    uint32_t text_color;

    // Set by OpenPort once the receive thread runs; cleared when the thread
    // has ended. The window thread is the only writer after the thread is
    // joined; the receive thread clears it as its last access.
    std::atomic<uint32_t> reader_thread_id;

    // Device to open instead of the one named after port_number (tests point
    // it at a pseudo-terminal or a COM device). Empty: use the number.
    char device_path[DEVICE_PATH_MAX];
    // The start of a port's name before its number ("COM"), as the front
    // end's resources spell it (Win32 backend).
    char device_prefix[DEVICE_PREFIX_MAX];

    // How the receive thread tells the user that it could not start its
    // work; called on the receive thread. Null: nobody is told. Set by the
    // session the record belongs to.
    void (*notice)(void* context, const char* text, const char* caption);
    void* notice_context;

    // Called on the receive thread after it has collected a batch of bytes,
    // so a front end that sleeps between ticks can wake at once. Null (the
    // window, whose timer ticks regardless): nobody is called. Set before
    // OpenPort; the context must outlive the open connection.
    void (*received)(void* context);
    void* received_context;
};

// Gives a zero-filled record the initial values of a fresh connection
// record: port 1 ("COM"), 9600 bit/s, 8 data bits, no parity, one stop bit,
// no flow control, the FixedSys label font of height 12.
void SetInitialPortValues(TTYINFO* tty);

// The collection rule, applied by the receive thread to every byte it reads.
void CollectResponseByte(TTYINFO* tty, uint8_t byte);

// The same rule in its two steps, which CollectResponseByte takes at once:
// what the receive thread sees of the hand-over when a byte arrives, and the
// byte stored and published against that view, or dropped when the window
// thread re-armed since. `seen` must be the latest view: the byte is stored
// at the count it gives before the publication can fail. Tests put a re-arm
// between the two.
using RESPONSE_VIEW = uint64_t;
RESPONSE_VIEW ViewResponse(const TTYINFO* tty);
void CollectResponseByteAs(TTYINFO* tty, RESPONSE_VIEW seen, uint8_t byte);

// Bytes collected since the last arm (acquire: that many are in place).
int32_t ResponseCount(const TTYINFO* tty);

// The completion flag of the current arm.
bool ResponseComplete(const TTYINFO* tty);

// Arms the hand-over before a request: expected `expected`, then count 0
// and completion cleared in one step.
void ArmResponse(TTYINFO* tty, int32_t expected);

// Copies what the receive thread collected (the count clamped to
// 0..RESPONSE_MAX, read once) into *copy; the rest of the copy is zero.
// Window thread only.
void TakeResponse(const TTYINFO* tty, RESPONSE_COPY* copy);
// Puts a count and a completion flag into the current arm, for a record no
// receive thread serves: tests and the fuzz target set counts the collection
// rule never produces.
void SetResponseState(TTYINFO* tty, int32_t count, bool complete);
