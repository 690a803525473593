/*
 * Fills a session's host table with callbacks that keep their state in a PORT_HOST instead of a
 * window. Each callback gets the record back as its context. The Destination and Data Size panes
 * are stored as strings, while other pane text reaches stderr only in verbose mode. Frames are
 * traced and counted, and progress is copied for the display, where it also drives a throttled
 * check of the image file. PortReceived wakes the tick loop that waits on `wake`.
 */
#include "cli/port_host.h"

#include <cstdio>
#include <cstring>

#include "cli/image_file.h"
#include "sequencer/command_ids.h"
#include "sequencer/session.h"

namespace {

PORT_HOST* Of(void* context) { return static_cast<PORT_HOST*>(context); }

// A changed image is noticed within this time; the file's state is asked
// no more often, so a fast transfer does not stat it for every packet.
constexpr std::chrono::milliseconds kImageCheckInterval{100};

void Verbose(PORT_HOST* h, const char* text, const char* end) {
    // Empty texts print nothing and take no lock; stderr_lock keeps lines of different ports and
    // the progress bars from interleaving.
    if (!h->shared->verbose || text[0] == '\0') return;
    std::lock_guard<std::mutex> guard(h->shared->stderr_lock);
    std::fprintf(stderr, "%s%s", text, end);
}

void PaneAppendOf(void* c, int, const char* text) { Verbose(Of(c), text, ""); }
void PanePrependLineOf(void* c, int, const char* text) { Verbose(Of(c), text, "\n"); }

void PaneSetTextOf(void* c, int pane, const char* text) {
    PORT_HOST* h = Of(c);
    // These two panes are stored because the core reads them back; any other pane text is only
    // echoed.
    if (pane == EDIT_DEST) h->destination = text;
    else if (pane == EDIT_SIZE) h->data_size = text;
    else Verbose(h, text, "");
}

int PaneGetTextOf(void* c, int pane, char* buffer, int cap) {
    PORT_HOST* h = Of(c);
    // A pane other than those two reads as empty.
    const std::string* text = pane == EDIT_DEST ? &h->destination : pane == EDIT_SIZE ? &h->data_size : nullptr;
    std::string empty;
    if (text == nullptr) text = &empty;
    int n = static_cast<int>(text->size());
    // At most cap - 1 bytes are copied so the terminator fits: a 10-character destination with cap
    // 8 returns 7 characters.
    if (n > cap - 1) n = cap - 1;
    std::memcpy(buffer, text->data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

void StartTimerOf(void* c) { Of(c)->timer = true; }
void StopTimerOf(void* c) { Of(c)->timer = false; }

void MessageBoxOf(void* c, const char* text, const char*) {
    PORT_HOST* h = Of(c);
    // Locked because the receive thread may also call this when it cannot start.
    std::lock_guard<std::mutex> guard(h->message_lock);
    h->message = text;
}

void NothingOf(void*) {}
void WaitCursorOf(void*, int) {}
void SettingsOf(void*, TTYINFO*) {}

void ParamDialogOf(void* c, int, SESSION* s) {
    // Leaves the prepared answer where the dialog would put its result; snprintf cuts it to
    // DIALOG_RESULT_MAX - 1 characters plus the terminator.
    std::snprintf(s->dialog_result, DIALOG_RESULT_MAX, "%s", Of(c)->dialog_answer.c_str());
}

int ChooseImageOf(void*, char* path, int cap) {
    // No file is ever chosen: an empty path and 0.
    if (cap > 0) path[0] = '\0';
    return 0;
}

void ProgressOf(void* c, int32_t accepted, int32_t size) {
    PORT_HOST* h = Of(c);
    if (h->progress != nullptr) {
        std::lock_guard<std::mutex> guard(h->progress->lock);
        h->progress->bytes_done = accepted;
        h->progress->bytes_total = size;
    }
    // With no image, or once a change is recorded, no more checks are made.
    if (h->image == nullptr || h->image_changed.load()) return;
    const auto now = std::chrono::steady_clock::now();
    // With 100 ms between checks, a transfer that reports progress every 5 ms stats the file about
    // once in 20 calls.
    if (now - h->last_check < kImageCheckInterval) return;
    h->last_check = now;
    std::string message;
    // Size and time only, because hashing on every check would read the whole image again.
    if (ImageChanged(*h->image, false, &message)) {
        h->image_message = message;
        // The message is stored before the atomic flag, so a thread that sees the flag set also
        // sees the message.
        h->image_changed.store(true);
    }
}

void RunEndedOf(void* c, const RUN_RESULT* result) { Of(c)->result = *result; }

void TrafficOf(void* c, int sent, const uint8_t* bytes, int32_t count) {
    PORT_HOST* h = Of(c);
    // Every frame goes to the trace when one is open, in both directions.
    if (h->shared->trace != nullptr)
        TraceFrame(h->shared->trace, h->port, sent ? TRACE_DIRECTION::SENT : TRACE_DIRECTION::RECEIVED, bytes, count);
    if (sent) {
        ++h->frames_sent;
        // Only the latest sent frame is kept, whereas every received answer is kept in order and
        // its bytes added to the total.
        h->last_sent.assign(bytes, bytes + count);
        return;
    }
    h->answers.emplace_back(bytes, bytes + count);
    h->bytes_received += count;
}

}  // namespace

void PortReceived(void* context) {
    PORT_HOST* h = Of(context);
    {
        // Raised under wake_lock, so a waiter that tests woken under the same lock cannot miss a
        // wake between its test and its wait.
        std::lock_guard<std::mutex> guard(h->wake_lock);
        h->woken = true;
    }
    h->wake.notify_one();
}

void InitPortHost(PORT_HOST* h) {
    // Starting from an empty HOST leaves any entry not set below at its default.
    h->host = HOST{};
    h->host.context = h;
    h->host.pane_append = PaneAppendOf;
    h->host.pane_prepend_line = PanePrependLineOf;
    h->host.pane_set_text = PaneSetTextOf;
    h->host.pane_get_text = PaneGetTextOf;
    h->host.start_timer = StartTimerOf;
    h->host.stop_timer = StopTimerOf;
    h->host.message_box = MessageBoxOf;
    h->host.show_wait_cursor = WaitCursorOf;
    h->host.post_close = NothingOf;
    h->host.show_about = NothingOf;
    h->host.show_settings_dialog = SettingsOf;
    h->host.show_param_dialog = ParamDialogOf;
    h->host.choose_image_file = ChooseImageOf;
    h->host.progress = ProgressOf;
    h->host.run_ended = RunEndedOf;
    h->host.traffic = TrafficOf;
}
