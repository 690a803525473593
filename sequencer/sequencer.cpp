// The timer-driven state machine. Every wait is a number of ticks in
// wait_ticks; a response that reaches the expected length cuts it short.
#include "sequencer/sequencer.h"

#include <cstring>

#include "protocol/loader_answers.h"
#include "sequencer/command_ids.h"
#include "sequencer/intake.h"
#include "sequencer/operations.h"
#include "sequencer/run.h"
#include "sequencer/session.h"
#include "serial/port.h"

namespace {

constexpr int32_t kStartTicks = 4;
constexpr int32_t kExpectedResponse = 100;
// Pauses of the unanswered-packet rule before the upgrade gives up.
constexpr int32_t kMaxPauses = 10;
// ST_PAUSE ticks before the resend.
constexpr int32_t kPauseTicks = 10;

void RunStart(SESSION* s) {
    SEQINFO& seq = s->seq;
    TTYINFO* tty = s->tty;
    Trace(s, "ST_START\n");
    PaneSetText(s, EDIT_RECV, "");
    PaneSetText(s, EDIT_DEBUG, "");
    PaneSetText(s, EDIT_PROGRESS, "");
    tty->wait_ticks = kStartTicks;
    ArmResponse(tty, kExpectedResponse);

    OUTGOING out;
    out.count = 0;
    const OPERATION* op = FindOperation(seq.cur_cmd);
    if (op == nullptr || op->build == nullptr) {
        PaneAppend(s, EDIT_RECV, "Ln 1002: WM_TIMER: ST_Start: default (error)\r\n");
        seq.seq_state = ST_RESET;
    } else {
        op->build(s, &out);
    }
    // The device may need the whole wait to restart into its loader.
    s->wait_held = op != nullptr && (op->id == BTN_RESETCMD || op->id == BTN_RESET3856);
    if (seq.seq_state == ST_RESET) {
        PaneAppend(s, EDIT_RECV, "Ln 1007: WM_TIMER: ST_Start: default (error)\r\n");
        EndRun(s, RUN_OUTCOME::STOPPED, RUN_ERROR_NO_OPERATION);
        return;
    }
    if (!s->wait_held && tty->wait_ticks < s->options.wait_ticks_min) tty->wait_ticks = s->options.wait_ticks_min;
    // A builder never leaves more than the buffer holds; the bound keeps a
    // faulty count from sending memory past it.
    int count = out.count;
    if (count < 0) count = 0;
    if (count > SEND_BUFFER_MAX) count = SEND_BUFFER_MAX;
    SendBytes(tty, out.bytes, count);
    if (count > 0) ++s->stats.packets_sent;
    if (count > 0 && seq.cur_cmd == ID_FWUG_INPROCESS) ++s->packet_sends;
    if (count > 0 && s->host->traffic != nullptr) s->host->traffic(s->host->context, 1, out.bytes, count);
    seq.seq_state = ST_RECV;
}

// A write packet of the upgrade got no answer: resend at once while the
// consecutive failures stay below MAXFAIL, then pause before each resend,
// and give up after the last allowed pause.
void UnansweredWritePacket(SESSION* s) {
    SEQINFO& seq = s->seq;
    PaneAppend(s, EDIT_DEBUG, "Ln 1028: WM_TIMER: ST_RECV: ID_FWUG_INPROCESS ERROR\r\n");
    ++seq.fail_count;
    if (seq.fail_count < MAXFAIL) {
        Trace(s, "Ln 1033: ST_START\n");
        CountResend(s);
        seq.seq_state = ST_START;
        return;
    }
    ++seq.total_fail;
    if (seq.total_fail > kMaxPauses) {
        Trace(s, "Ln 1045: ST_RESET\n");
        EndRun(s, RUN_OUTCOME::GAVE_UP, RUN_ERROR_PAUSES);
        return;
    }
    Trace(s, "Ln 1054: ST_WAIT\n");
    CountPause(s);
    seq.seq_state = ST_WAIT;
}

// The run's result when its last answer was evaluated without one of its own.
void AnswerEndsRun(SESSION* s, const RESPONSE_COPY* copy) {
    int32_t code = ErrorReportCode(copy);
    if (code >= 0)
        EndRun(s, RUN_OUTCOME::DEVICE_REFUSED, RUN_ERROR_ERROR_REPORT, code);
    else
        EndRun(s, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE);
}

// The copy keeps only the frame FindAnswerFrame picks; without one it stays
// whole (and fails the checks that follow).
void NarrowToAnswerFrame(const SESSION* s, RESPONSE_COPY* copy) {
    int32_t start = 0;
    int32_t length = 0;
    if (!FindAnswerFrame(s, copy->bytes, copy->count, &start, &length)) return;
    if (start > 0) std::memmove(copy->bytes, copy->bytes + start, static_cast<size_t>(length));
    std::memset(copy->bytes + length, 0, static_cast<size_t>(RESPONSE_MAX - length));
    copy->count = length;
    copy->eval_len = length > ECHO_MAX_BYTES ? ECHO_MAX_BYTES : length;
}

// An acknowledgement of the write packet before the current one.
bool StaleAcknowledgement(const SESSION* s, const uint8_t* frame, int32_t length) {
    if (s->seq.cur_cmd != ID_FWUG_INPROCESS) return false;
    RESPONSE_COPY copy{};
    std::memcpy(copy.bytes, frame, static_cast<size_t>(length));
    copy.count = length;
    copy.eval_len = length > ECHO_MAX_BYTES ? ECHO_MAX_BYTES : length;
    const int32_t previous = (s->seq.expect_seq + 255) & 0xFF;
    return ReadWriteAnswer(&copy, previous) == WRITE_ACKNOWLEDGED;
}

void RunRecv(SESSION* s) {
    SEQINFO& seq = s->seq;
    Trace(s, "ST_RECV\n");
    seq.seq_state = ST_RESET;
    if (ResponseCount(s->tty) == 0) {
        if (seq.cur_cmd == ID_FWUG_INPROCESS) {
            UnansweredWritePacket(s);
        } else {
            PaneAppend(s, EDIT_DEBUG, "Ln 1065: WM_TIMER ST_RECV: No Response ERROR\r\n");
            EndRun(s, RUN_OUTCOME::NO_ANSWER, RUN_ERROR_NO_RESPONSE);
        }
        return;
    }
    RESPONSE_COPY copy;
    IntakeResponse(s, &copy);
    if (s->host->traffic != nullptr) s->host->traffic(s->host->context, 0, copy.bytes, copy.count);
    if (s->options.strict_answers) NarrowToAnswerFrame(s, &copy);
    // Under strict answers a write packet's evaluation judges the answer
    // itself (a failed one goes again); any other run cannot trust it.
    if (s->options.strict_answers && seq.cur_cmd != ID_FWUG_INPROCESS && !AnswerFrameSound(&copy)) {
        PaneAppend(s, EDIT_DEBUG, "Answer not trusted: CRC or hex check failed\r\n");
        EndRun(s, RUN_OUTCOME::NO_ANSWER, RUN_ERROR_BAD_ANSWER);
        return;
    }
    const OPERATION* op = FindOperation(seq.cur_cmd);
    if (op != nullptr && op->evaluate != nullptr) op->evaluate(s, &copy);
    if (seq.seq_state == ST_RESET) AnswerEndsRun(s, &copy);
}

void RunStop(SESSION* s) {
    s->seq.seq_state = ST_RESET;
    PaneAppend(s, EDIT_RECV, "Ln 1116: ST_RESET\r\n");
    s->host->stop_timer(s->host->context);
    ClosePort(s->tty);
    StopRun(s);
}

}  // namespace

bool AnswerFrameSound(const RESPONSE_COPY* copy) {
    const int32_t n = copy->count;
    if (n < ANSWER_FRAME_MIN || copy->bytes[0] != '\n' || copy->bytes[n - 1] != '\r') return false;
    for (int32_t i = 1; i < n - 1; ++i) {
        const uint8_t c = copy->bytes[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
    }
    return CheckResponseCrc(copy->bytes, n) == 0;
}

bool FindAnswerFrame(const SESSION* s, const uint8_t* bytes, int32_t count, int32_t* start, int32_t* length) {
    if (count > RESPONSE_MAX) count = RESPONSE_MAX;
    int32_t end = count - 1;
    while (end >= 0) {
        if (bytes[end] != '\r') {
            --end;
            continue;
        }
        int32_t lf = end - 1;
        while (lf >= 0 && bytes[lf] != '\n') --lf;
        if (lf < 0) return false;
        const int32_t n = end - lf + 1;
        if (n >= ANSWER_FRAME_MIN && !StaleAcknowledgement(s, bytes + lf, n)) {
            *start = lf;
            *length = n;
            return true;
        }
        end = lf - 1;
    }
    return false;
}

bool AnswerFrameIn(const TTYINFO* tty) {
    const int32_t n = ResponseCount(tty);
    if (n < ANSWER_FRAME_MIN || n > RESPONSE_MAX) return false;
    return tty->response[0] == '\n' && tty->response[n - 1] == '\r';
}

bool FastWaitOver(const SESSION* s) {
    if (!s->options.fast_timing || s->wait_held || s->seq.seq_state != ST_RECV || s->tty == nullptr) return false;
    if (!s->options.strict_answers) return AnswerFrameIn(s->tty);
    // Bytes below the count (acquire) are the receive thread's finished ones.
    const TTYINFO* tty = s->tty;
    int32_t start = 0;
    int32_t length = 0;
    return FindAnswerFrame(s, tty->response, ResponseCount(tty), &start, &length);
}

void SequencerTick(SESSION* s, int timer_id) {
    TTYINFO* tty = s->tty;
    if (tty == nullptr) {
        s->seq.seq_state = ST_RESET;
        return;
    }
    if (timer_id != TIMER_SEQ) return;
    if (ResponseComplete(tty) || FastWaitOver(s)) tty->wait_ticks = 0;
    if (tty->wait_ticks > 0) {
        --tty->wait_ticks;
        return;
    }
    SEQINFO& seq = s->seq;
    switch (seq.seq_state) {
        case ST_START:
            RunStart(s);
            break;
        case ST_RECV:
            RunRecv(s);
            break;
        case ST_WAIT:
            seq.wait_count = 0;
            seq.seq_state = ST_PAUSE;
            break;
        case ST_PAUSE:
            ++seq.wait_count;
            if (seq.wait_count > kPauseTicks) {
                CountResend(s);
                seq.seq_state = ST_START;
            }
            break;
        default:
            RunStop(s);
            break;
    }
}

void StartOperation(SESSION* s, int notify_code) {
    if (notify_code != 0) {
        PanePrependLine(s, EDIT_DEBUG, "WM_COMMAND: Error, BTN_SEND - not BN_CLICKED");
        return;
    }
    TTYINFO* tty = s->tty;
    if (tty == nullptr) {
        PanePrependLine(s, EDIT_DEBUG, "WM_COMMAND: Error, GETNPTTYINFO");
        EndRun(s, RUN_OUTCOME::PORT_FAILED, RUN_ERROR_NO_RECORD);
        return;
    }
    PaneSetText(s, EDIT_RECV, " ");
    // A run in progress (or a port opened by hand) goes on with the cur_cmd
    // the starter has just set.
    if (tty->connected.load()) {
        if (s->stats.running) s->stats.operation = s->seq.cur_cmd;
        return;
    }
    if (!OpenSessionPort(s)) {
        ShowMessage(s, "Connection failed.");
        EndRun(s, RUN_OUTCOME::PORT_FAILED, RUN_ERROR_PORT_OPEN);
        return;
    }
    BeginRun(s);
    tty->wait_ticks = 0;
    s->seq.seq_state = ST_START;
    s->host->start_timer(s->host->context);
}
