// The host table of the command line: one per port's session. Panes are
// not kept (only the Destination and Data Size fields the core reads);
// with -v their texts go to stderr as they grow. Frames go to the trace
// and are kept for the report; the run's result is captured.
//
// Threads: every entry runs on the port's own thread (the session's),
// except message_box, which the receive thread may call once when it
// cannot start (it only takes the lock of the text it fills), and
// PortReceived, which the receive thread calls after every batch of bytes
// (it only raises `woken` under wake_lock and signals `wake`).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/frame_trace.h"
#include "sequencer/host.h"
#include "sequencer/run_result.h"

struct IMAGE;

// What the ports of one program run share: the trace, stderr and the
// progress of each port for the display the main thread draws.
struct SHARED_OUTPUT {
    FRAME_TRACE* trace = nullptr;  // null: no trace
    bool verbose = false;
    std::mutex stderr_lock;
};

struct PORT_PROGRESS {
    std::mutex lock;
    int64_t bytes_done = 0;
    int64_t bytes_total = 0;
    int64_t bytes_at_start = 0;
    std::chrono::steady_clock::time_point started{};
    bool active = false;
};

struct PORT_HOST {
    HOST host;  // its table; context is this record
    std::string port;
    SHARED_OUTPUT* shared = nullptr;
    PORT_PROGRESS* progress = nullptr;

    std::string destination;  // EDIT_DEST
    std::string data_size;    // EDIT_SIZE
    std::string dialog_answer;  // what the parameter dialogs leave

    bool timer = false;
    std::optional<RUN_RESULT> result;  // of the last run that ended

    std::vector<std::vector<uint8_t>> answers;  // every answer taken, in order
    int64_t bytes_received = 0;                 // of every answer taken
    std::vector<uint8_t> last_sent;
    int64_t frames_sent = 0;

    // Bytes have arrived since the tick loop last looked (PortReceived).
    std::mutex wake_lock;
    std::condition_variable wake;
    bool woken = false;

    std::mutex message_lock;
    std::string message;  // the last message box's text

    // Image file check on progress: the image read once, and when changed.
    const IMAGE* image = nullptr;
    std::chrono::steady_clock::time_point last_check{};
    std::atomic<bool> image_changed{false};
    std::string image_message;
};

// Fills the table; the record must stay where it is while the session lives.
void InitPortHost(PORT_HOST* h);

// The port record's `received` call (context: the PORT_HOST): wakes the
// tick loop. Receive thread.
void PortReceived(void* context);
