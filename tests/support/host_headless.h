// The headless host: the host seam with panes as strings, the sequencer
// timer as a flag that the test turns into ticks, and answers for the
// dialogs and the file choice set in advance. Each HEADLESS is one front
// end for one session; the functions without a HEADLESS act on the default
// one, which the tests of one session share.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sequencer/host.h"
#include "sequencer/run_result.h"

struct SESSION;
struct TTYINFO;

struct HEADLESS {
    HOST host;                   // its table; context is this record
    SESSION* session = nullptr;  // ticked by Tick
    std::map<int, std::string> panes;
    bool timer = false;
    int timer_starts = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> captions;
    std::function<void(int, SESSION*)> param_handler;
    std::function<void(TTYINFO*)> settings_handler;
    std::deque<std::string> file_choices;
    int about = 0;
    int close_posted = 0;
    int wait_cursor = 0;  // shown and not yet taken back
    std::vector<int> dialogs;
    std::vector<RUN_RESULT> results;
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<std::pair<int, std::string>> traffic;  // (sent, bytes) of every frame
};

namespace headless {

// A fresh front end (everything forgotten, no session) with its table.
void Init(HEADLESS* h);
// The session its timer ticks.
void Attach(HEADLESS* h, SESSION* session);

std::string Pane(HEADLESS* h, int pane);
void SetPane(HEADLESS* h, int pane, const std::string& text);
bool TimerRunning(HEADLESS* h);
int Tick(HEADLESS* h, int count = 1);
void QueueFileChoice(HEADLESS* h, const std::string& path);

// --- The default front end ------------------------------------------------

HEADLESS* Default();
const HOST* Host();  // its table
void Attach(SESSION* session);
// Forgets every pane text, message box, dialog answer and result; keeps the
// session it ticks.
void Reset();

std::string Pane(int pane);
void SetPane(int pane, const std::string& text);

bool TimerRunning();
int TimerStarts();  // how often the timer was started since Reset

// Runs `count` timer ticks (SequencerTick with TIMER_SEQ) while the timer
// runs; returns the number of ticks actually run.
int Tick(int count = 1);
// Ticks until the timer stops or `limit` ticks have run; returns the count.
int TickUntilStopped(int limit);

// Message boxes shown, in order (their texts, and their captions).
const std::vector<std::string>& MessageBoxes();
const std::vector<std::string>& MessageCaptions();

// Called when a modal dialog opens. A parameter dialog's handler fills
// session->dialog_result (or leaves it); the settings handler may edit the
// record. Without a handler a parameter dialog behaves like Cancel.
void OnParamDialog(std::function<void(int dialog_id, SESSION* session)> handler);
void OnSettingsDialog(std::function<void(TTYINFO*)> handler);
// Answers for the image file choice: a path to choose, or "" for Cancel.
void QueueFileChoice(const std::string& path);

int AboutShown();
int ClosePosted();
// The dialogs opened so far, by template id, in order.
const std::vector<int>& DialogsOpened();
// The results of the runs that ended, in order, and the progress reports.
const std::vector<RUN_RESULT>& Results();
const std::vector<std::pair<int32_t, int32_t>>& Progress();
// Every frame sent (1) and answer taken (0), once TrackTraffic is on.
void TrackTraffic(bool on);
const std::vector<std::pair<int, std::string>>& Traffic();
int WaitCursorShown();

}  // namespace headless
