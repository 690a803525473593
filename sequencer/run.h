// The life of a run and its result: begun when BTN_SEND opens the port,
// ended (once) where its result text is written, and over at the stop tick.
#pragma once

#include <cstdint>

#include "sequencer/run_result.h"

struct SESSION;

// A run begins with cur_cmd as its operation; a run still going without a
// result is ended first as replaced.
void BeginRun(SESSION* s);
// Raises the run's result through the host. Only the first end of a run
// counts; an attempt outside a run (nothing opened) is reported at once.
void EndRun(SESSION* s, RUN_OUTCOME outcome, int32_t error_kind, int32_t device_code = -1);
// The stop tick: a run that reached it without a result ends as stopped.
void StopRun(SESSION* s);

// A write packet sent again, and a pause taken, in the current run.
void CountResend(SESSION* s);
void CountPause(SESSION* s);
void CountMismatchAccepted(SESSION* s);
