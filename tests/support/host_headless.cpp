/*
 * Implements the host seam with plain functions that cast the context pointer back to their
 * HEADLESS and record what the core asked for: pane text in a map, the timer as a flag, and
 * message boxes, dialogs, progress reports and run results in vectors. Init fills a table with
 * these functions and points its context at the record, so every call from the core lands in that
 * record. One default record serves the functions that take no HEADLESS; it is initialised on
 * first use, and Reset initialises it again while keeping its attached session. Tick drives the
 * sequencer only while the core has left the timer started.
 */
#include "tests/support/host_headless.h"

#include <cstring>

#include "protocol/memory_requests.h"
#include "resources/resource_ids.h"
#include "sequencer/sequencer.h"
#include "sequencer/session.h"

namespace {

HEADLESS* Of(void* context) { return static_cast<HEADLESS*>(context); }

void PaneAppendOf(void* c, int pane, const char* text) { Of(c)->panes[pane] += text; }

// The new line goes on top, followed by CR LF and then the existing text, so the newest line reads
// first.
void PanePrependLineOf(void* c, int pane, const char* text) {
    std::string& p = Of(c)->panes[pane];
    p = std::string(text) + "\r\n" + p;
}

void PaneSetTextOf(void* c, int pane, const char* text) { Of(c)->panes[pane] = text; }

// Copies at most cap - 1 characters and always terminates, so cap must be at least 1: a
// 10-character pane read with cap 5 yields 4 characters and returns 4.
int PaneGetTextOf(void* c, int pane, char* buffer, int cap) {
    const std::string& p = Of(c)->panes[pane];
    int n = static_cast<int>(p.size());
    if (n > cap - 1) n = cap - 1;
    std::memcpy(buffer, p.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

void StartTimerOf(void* c) {
    Of(c)->timer = true;
    ++Of(c)->timer_starts;
}

void StopTimerOf(void* c) { Of(c)->timer = false; }

void MessageBoxOf(void* c, const char* text, const char* caption) {
    Of(c)->boxes.emplace_back(text);
    Of(c)->captions.emplace_back(caption);
}

// A counter rather than a flag, so matched show and hide calls balance back to 0 and an unmatched
// show leaves it positive.
void WaitCursorOf(void* c, int on) { Of(c)->wait_cursor += on ? 1 : -1; }

void PostCloseOf(void* c) { ++Of(c)->close_posted; }

void ShowAboutOf(void* c) {
    ++Of(c)->about;
    Of(c)->dialogs.push_back(IDD_ABOUT);
}

void ShowSettingsOf(void* c, TTYINFO* tty) {
    Of(c)->dialogs.push_back(IDD_SETTINGS);
    if (Of(c)->settings_handler) Of(c)->settings_handler(tty);
}

void ShowParamDialogOf(void* c, int dialog_id, SESSION* session) {
    Of(c)->dialogs.push_back(dialog_id);
    if (Of(c)->param_handler)
        Of(c)->param_handler(dialog_id, session);
    else
        CancelParamDialog(session->dialog_result);
}

int ChooseImageFileOf(void* c, char* path, int cap) {
    path[0] = '\0';
    std::deque<std::string>& choices = Of(c)->file_choices;
    if (choices.empty()) return 0;
    std::string choice = choices.front();
    choices.pop_front();
    // An empty choice, or one that does not fit with its terminator, counts as Cancel and is used
    // up all the same; with cap 8 a 7-character path fits and an 8-character one does not.
    if (choice.empty() || static_cast<int>(choice.size()) >= cap) return 0;
    std::memcpy(path, choice.c_str(), choice.size() + 1);
    return 1;
}

void ProgressOf(void* c, int32_t accepted, int32_t size) { Of(c)->progress.emplace_back(accepted, size); }

void RunEndedOf(void* c, const RUN_RESULT* result) { Of(c)->results.push_back(*result); }

HEADLESS g_default;

void TrafficOf(void* context, int sent, const uint8_t* bytes, int32_t count) {
    static_cast<HEADLESS*>(context)->traffic.emplace_back(
        sent, std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
}

}  // namespace

namespace headless {

// Init rebuilds the table without this entry, so tracking must be turned on again after each
// Reset.
void TrackTraffic(bool on) { Default()->host.traffic = on ? TrafficOf : nullptr; }
const std::vector<std::pair<int, std::string>>& Traffic() { return Default()->traffic; }

void Init(HEADLESS* h) {
    *h = HEADLESS{};
    h->host.context = h;
    h->host.pane_append = PaneAppendOf;
    h->host.pane_prepend_line = PanePrependLineOf;
    h->host.pane_set_text = PaneSetTextOf;
    h->host.pane_get_text = PaneGetTextOf;
    h->host.start_timer = StartTimerOf;
    h->host.stop_timer = StopTimerOf;
    h->host.message_box = MessageBoxOf;
    h->host.show_wait_cursor = WaitCursorOf;
    h->host.post_close = PostCloseOf;
    h->host.show_about = ShowAboutOf;
    h->host.show_settings_dialog = ShowSettingsOf;
    h->host.show_param_dialog = ShowParamDialogOf;
    h->host.choose_image_file = ChooseImageFileOf;
    h->host.progress = ProgressOf;
    h->host.run_ended = RunEndedOf;
}

void Attach(HEADLESS* h, SESSION* session) { h->session = session; }

std::string Pane(HEADLESS* h, int pane) { return h->panes[pane]; }
void SetPane(HEADLESS* h, int pane, const std::string& text) { h->panes[pane] = text; }
bool TimerRunning(HEADLESS* h) { return h->timer; }

// Ends early once the timer flag drops, which a SequencerTick can cause through stop_timer:
// Tick(10) where the third tick stops the timer returns 3.
int Tick(HEADLESS* h, int count) {
    int ran = 0;
    for (int i = 0; i < count && h->timer; ++i) {
        SequencerTick(h->session, TIMER_SEQ);
        ++ran;
    }
    return ran;
}

void QueueFileChoice(HEADLESS* h, const std::string& path) { h->file_choices.push_back(path); }

HEADLESS* Default() {
    // The table is made on first use, so a test that never resets still has one.
    if (g_default.host.context == nullptr) Init(&g_default);
    return &g_default;
}

const HOST* Host() { return &Default()->host; }
void Attach(SESSION* session) { Attach(Default(), session); }

// The session is saved before Init clears it, so a fixture that attached once goes on ticking the
// same session.
void Reset() {
    SESSION* session = Default()->session;
    Init(&g_default);
    g_default.session = session;
}

std::string Pane(int pane) { return Pane(Default(), pane); }
void SetPane(int pane, const std::string& text) { SetPane(Default(), pane, text); }

bool TimerRunning() { return Default()->timer; }
int TimerStarts() { return Default()->timer_starts; }

int Tick(int count) { return Tick(Default(), count); }
int TickUntilStopped(int limit) { return Tick(limit); }

const std::vector<std::string>& MessageBoxes() { return Default()->boxes; }
const std::vector<std::string>& MessageCaptions() { return Default()->captions; }

void OnParamDialog(std::function<void(int, SESSION*)> handler) { Default()->param_handler = std::move(handler); }
void OnSettingsDialog(std::function<void(TTYINFO*)> handler) { Default()->settings_handler = std::move(handler); }
void QueueFileChoice(const std::string& path) { QueueFileChoice(Default(), path); }

int AboutShown() { return Default()->about; }
int ClosePosted() { return Default()->close_posted; }
const std::vector<int>& DialogsOpened() { return Default()->dialogs; }
const std::vector<RUN_RESULT>& Results() { return Default()->results; }
const std::vector<std::pair<int32_t, int32_t>>& Progress() { return Default()->progress; }
int WaitCursorShown() { return Default()->wait_cursor; }

}  // namespace headless
