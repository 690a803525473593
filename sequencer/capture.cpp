/*
 * Builds and evaluates the sequencer's capture, reset and go steps, working through the session's
 * seq fields and its port record. A raw reset leaves cur_cmd at BTN_CAP, so the next build is the
 * capture, which reopens the port at 57600 bit/s when reset3856 is set. The reset request's answer
 * arrives as ID_RESET_RSVP, whose evaluation goes back to ST_START with BTN_CAP. Any capture
 * answer ends the run as a success.
 */
#include "sequencer/capture.h"

#include <cstring>

#include "sequencer/command_ids.h"
#include "sequencer/run.h"
#include "sequencer/session.h"
#include "serial/port.h"

// Sent exactly as they stand: no frame, hex text or CRC.
const uint8_t RAW_RESET_BYTES[RAW_RESET_LEN] = {0x01, 0x08, 0x00, 0x10, 0xC0, 0xE5, 0x3C, 0xC3};

void BuildCapture(SESSION* s, OUTGOING* out) {
    TTYINFO* tty = s->tty;
    if (s->seq.reset3856) {
        // After a raw reset the loader is captured at 57600 bit/s. The
        // response fields were armed before the switch, so the new receive
        // thread fills them from the start.
        s->seq.reset3856 = 0;
        // The port is closed before the rate changes so that the reopen uses 57600; a failed
        // reopen ends the run with PORT_FAILED.
        if (tty->connected) ClosePort(tty);
        tty->baud_rate = CAPTURE_AFTER_RESET_BAUD;
        if (!tty->connected && !OpenSessionPort(s)) {
            PaneAppend(s, EDIT_RECV, "\r\nLn 986: Failed to Open Connection");
            EndRun(s, RUN_OUTCOME::PORT_FAILED, RUN_ERROR_PORT_REOPEN);
        }
    }
    PanePrependLine(s, EDIT_DEBUG, "Ln 992: WM_TIMER: ST_Start: BTN_CAP: ");
    // The capture request carries no payload.
    BuildRequestFrame(s, "", s->seq.expect_seq, out);
}

void EvaluateCapture(SESSION* s, const RESPONSE_COPY*) {
    s->seq.seq_state = ST_RESET;
    PaneAppend(s, EDIT_RECV, "Ln 1403: Captured\r\n");
    PaneAppend(s, EDIT_DEBUG, "Ln 1404: Captured\r\n");
    // Any answer at all shows the loader is there.
    EndRun(s, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE);
}

void BuildResetRequest(SESSION* s, OUTGOING* out) {
    BuildRequestFrame(s, "", s->seq.expect_seq, out);
    // Clearing reset3856 keeps a later capture from switching speed, and ID_RESET_RSVP routes the
    // answer to EvaluateResetRsvp after up to 200 ticks.
    s->seq.reset3856 = 0;
    s->seq.cur_cmd = ID_RESET_RSVP;
    s->tty->wait_ticks = RESET_REQUEST_WAIT_TICKS;
    s->seq.total_fail = 0;
}

void EvaluateResetRsvp(SESSION* s, const RESPONSE_COPY*) {
    s->seq.seq_state = ST_START;
    s->seq.cur_cmd = BTN_CAP;
    PaneAppend(s, EDIT_RECV, "Ln 1408: Reset Rsvp\r\n");
    PaneAppend(s, EDIT_DEBUG, "Ln 1409: Reset Rsvp\r\n");
}

void BuildRawReset(SESSION* s, OUTGOING* out) {
    std::memcpy(out->bytes, RAW_RESET_BYTES, RAW_RESET_LEN);
    out->count = RAW_RESET_LEN;
    s->seq.cur_cmd = BTN_CAP;
    // The short two-tick wait applies only when the raw reset came with reset3856 set.
    if (s->seq.reset3856) s->tty->wait_ticks = RAW_RESET_WAIT_TICKS;
}

void EvaluateGo(SESSION* s, const RESPONSE_COPY*) {
    PaneAppend(s, EDIT_DEBUG, "ST_RECV, after cmd G, All Done\r\n");
}
