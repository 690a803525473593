/*
 * Keeps a run's counters in s->stats and raises its RUN_RESULT through the host's run_ended at
 * most once. BeginRun resets the counters for cur_cmd. EndRun reports the first end and marks the
 * run ended. StopRun ends a run that was never reported as stopped and clears running. The Count
 * helpers add to the counters in between.
 */
#include "sequencer/run.h"

#include "sequencer/command_ids.h"
#include "sequencer/session.h"

namespace {

bool SendsWritePackets(int32_t operation) {
    return operation == ID_FWUG_INPROCESS || operation == IDM_SEND_ONE_WRITE;
}

// Accepted bytes count only for write-packet operations and are clamped to 0..file_size; for
// example, offset 300 on a 256-byte image gives 256.
int32_t BytesAccepted(const SESSION* s) {
    if (!SendsWritePackets(s->stats.operation)) return 0;
    int32_t offset = s->seq.file_offset;
    if (offset < 0) return 0;
    return offset > s->seq.file_size ? s->seq.file_size : offset;
}

}  // namespace

void BeginRun(SESSION* s) {
    if (s->stats.running && !s->stats.ended) EndRun(s, RUN_OUTCOME::STOPPED, RUN_ERROR_REPLACED);
    s->stats = RUN_STATS{};
    s->stats.running = true;
    s->stats.operation = s->seq.cur_cmd;
    s->stats.last_device_code = -1;
}

void EndRun(SESSION* s, RUN_OUTCOME outcome, int32_t error_kind, int32_t device_code) {
    if (s->stats.running) {
        // A second end of the same run, such as the stop tick after an answered request, reports
        // nothing.
        if (s->stats.ended) return;
        s->stats.ended = true;
    } else {
        // Nothing was opened: the attempt's own operation, no counts.
        s->stats = RUN_STATS{};
        s->stats.operation = s->seq.cur_cmd;
        s->stats.last_device_code = -1;
    }
    // ended is already set, so a host without run_ended still sees later ends ignored.
    if (s->host->run_ended == nullptr) return;
    RUN_RESULT result;
    result.operation = s->stats.operation;
    result.outcome = outcome;
    result.error_kind = error_kind;
    result.device_code = device_code;
    result.packets_sent = s->stats.packets_sent;
    result.resends = s->stats.resends;
    result.pauses = s->stats.pauses;
    result.bytes_accepted = BytesAccepted(s);
    result.mismatch_accepted = s->stats.mismatch_accepted;
    s->host->run_ended(s->host->context, &result);
}

void StopRun(SESSION* s) {
    if (s->stats.running && !s->stats.ended) EndRun(s, RUN_OUTCOME::STOPPED, RUN_ERROR_NONE);
    s->stats.running = false;
}

void CountResend(SESSION* s) { ++s->stats.resends; }
void CountPause(SESSION* s) { ++s->stats.pauses; }
void CountMismatchAccepted(SESSION* s) { ++s->stats.mismatch_accepted; }
