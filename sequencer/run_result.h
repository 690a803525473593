// How a run of an operation ended, for front ends that act on the result
// rather than read the panes. A run begins when BTN_SEND opens the port and
// ends at the place that writes its result text; an attempt that opens
// nothing (no port, no image) ends at once.
#pragma once

#include <cstdint>

enum class RUN_OUTCOME : int32_t {
    SUCCESS,         // the last answer was taken (the image is all accepted)
    DEVICE_REFUSED,  // the last answer was an error report of the loader
    GAVE_UP,         // the upgrade gave up: MAXFAIL failures or the last pause
    NO_ANSWER,       // the last request got no answer
    PORT_FAILED,     // the port could not be opened (or reopened)
    IMAGE_ERROR,     // the image could not be opened, measured, sought or read, or it changed
    STOPPED,         // ended without a result of its own
};

// The finer reason.
enum RUN_ERROR : int32_t {
    RUN_ERROR_NONE = 0,
    RUN_ERROR_ERROR_REPORT,  // DEVICE_REFUSED: Type 0x85 with device_code
    RUN_ERROR_MAXFAIL,       // GAVE_UP: MAXFAIL failed answers in a row
    RUN_ERROR_PAUSES,        // GAVE_UP: still no answer after the last pause
    RUN_ERROR_NO_RESPONSE,   // NO_ANSWER
    RUN_ERROR_PORT_OPEN,     // PORT_FAILED: "Connection failed."
    RUN_ERROR_PORT_REOPEN,   // PORT_FAILED: not reopened at 57600 for the capture
    RUN_ERROR_NO_RECORD,     // PORT_FAILED: the session has no port record
    RUN_ERROR_IMAGE_OPEN,    // IMAGE_ERROR: not opened or not measured
    RUN_ERROR_IMAGE_SEEK,
    RUN_ERROR_IMAGE_READ,     // also an image that shrank since the start
    RUN_ERROR_IMAGE_CHANGED,  // the image changed since the start
    RUN_ERROR_NO_OPERATION,  // STOPPED: no request for the operation id
    RUN_ERROR_REPLACED,      // STOPPED: another run took the port over
    RUN_ERROR_OUT_OF_STEP,   // DEVICE_REFUSED: 0x26 for a packet's first send (strict answers)
    RUN_ERROR_BAD_ANSWER,    // NO_ANSWER: the answer failed its CRC or hex check (strict answers)
};

struct RUN_RESULT {
    int32_t operation;  // the operation id the run was started with
    RUN_OUTCOME outcome;
    int32_t error_kind;      // RUN_ERROR
    int32_t device_code;     // loader error code when the device sent one, else -1
    int32_t packets_sent;    // requests sent in the run, resends included
    int32_t resends;         // write packets sent again
    int32_t pauses;          // pauses of the unanswered-packet rule
    int32_t bytes_accepted;  // image bytes the loader accepted (upgrade), else 0
    int32_t mismatch_accepted;  // 0x26 answers taken as a lost acknowledgement
};

// The counters behind RUN_RESULT, kept by the session during a run.
struct RUN_STATS {
    bool running;  // a run began and its stop tick has not come yet
    bool ended;    // its result has been raised
    int32_t operation;
    int32_t packets_sent;
    int32_t resends;
    int32_t pauses;
    int32_t mismatch_accepted;
    int32_t last_device_code;  // of the last answer to a write packet when it was an error report, else -1
};
