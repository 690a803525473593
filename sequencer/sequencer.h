// The timer-driven state machine that sends a request, waits and evaluates
// the answer. Runs on the session's thread (the window thread).
#pragma once

struct SESSION;

// WM_TIMER: one tick of the sequencer; ticks of other timers are ignored.
void SequencerTick(SESSION* s, int timer_id);

// BTN_SEND: starts a run when the port is closed and opens; with the port
// open it leaves the running sequence to go on with the new cur_cmd.
void StartOperation(SESSION* s, int notify_code);
