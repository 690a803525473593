// One session of the core: everything one run of the tool needs, owned by
// its front end (the window owns exactly one for its life). Every entry
// point of the core takes it; the core keeps no state of its own. All of
// it belongs to the session's thread, except what the port record shares
// with its receive thread (serial/ttyinfo.h).
#pragma once

#include "protocol/frame_codec.h"
#include "protocol/memory_requests.h"
#include "sequencer/host.h"
#include "sequencer/run_result.h"
#include "sequencer/seqinfo.h"
#include "store/store.h"

struct TTYINFO;

// Caption of the core's own message boxes.
constexpr const char* MESSAGE_CAPTION = "tessmar";

// What a front end may ask beyond the window's behaviour; all off by
// default, so a session behaves as the window does.
struct SESSION_OPTIONS {
    // A wait for an answer ends as soon as a complete answer frame is in
    // (LF, at least 19 characters, CR), except the waits after the reset
    // request and after the raw reset, which keep their tick counts.
    bool fast_timing = false;
    // A wait for an answer lasts at least this many ticks (the held reset
    // waits excepted); 0 keeps each request's own count. With fast timing
    // a longer bound costs a healthy device nothing.
    int32_t wait_ticks_min = 0;
    // An answer whose CRC fails or whose text is not hex counts as failed;
    // a 0x26 answer is taken only for a packet sent before (a resend, or
    // the first send after a resume point), else the run stops out of step.
    bool strict_answers = false;
    // The image in memory, owned by the front end for the run; null: the
    // file enc_path is read for every packet.
    const uint8_t* image = nullptr;
    int32_t image_size = 0;
    // The upgrade starts at a resume point: offset and packet number.
    bool resume = false;
    int32_t resume_offset = 0;
    uint8_t resume_seq = 0;
};

struct SESSION {
    SEQINFO seq;
    TTYINFO* tty;  // the port record, owned by the front end; null when none
    // Answer of the last parameter dialog; empty means cancelled or rejected.
    char dialog_result[DIALOG_RESULT_MAX];
    // Text of the request most recently built, without LF and CR.
    char frame_text[FRAME_TEXT_MAX];
    STORE store;  // the file layer's descriptor, the paths, the trace queue
    const HOST* host;
    RUN_STATS stats;
    SESSION_OPTIONS options;
    // Sends of the current write packet (a resume point counts as one).
    int32_t packet_sends;
    // The wait after the last request keeps its tick count under fast timing.
    bool wait_held;
};

// The initial values of window creation, on `host`; no port record yet.
void InitSession(SESSION* s, const HOST* host);
// Releases what the session holds open (the file layer's descriptor). The
// port record stays the front end's.
void EndSession(SESSION* s);
// Attaches the port record (null detaches it); its receive thread reports
// through the host.
void SessionSetPort(SESSION* s, TTYINFO* tty);

// The host's panes.
void PaneAppend(SESSION* s, int pane, const char* text);
void PanePrependLine(SESSION* s, int pane, const char* text);
void PaneSetText(SESSION* s, int pane, const char* text);
int PaneGetText(SESSION* s, int pane, char* buffer, int cap);
// A message box with MESSAGE_CAPTION.
void ShowMessage(SESSION* s, const char* text);

// A trace line into the trace log while log_to_file is on.
void Trace(SESSION* s, const char* text);

// Opens the session's port (closed, not null) under the wait cursor.
bool OpenSessionPort(SESSION* s);

// The Destination kept in the trace file into EDIT_DEST, and back (only one
// of at least seven characters is kept).
void RestoreDestination(SESSION* s);
void SaveDestination(SESSION* s);
