// The session's own functions. All run on the session's thread, except
// PortNotice, which the port's receive thread calls when it cannot start.
#include "sequencer/session.h"

#include <cstring>

#include "sequencer/command_ids.h"
#include "serial/port.h"

// Each field gets a fixed value so that no run state survives from before, and the port record is
// attached later through SessionSetPort.
void InitSession(SESSION* s, const HOST* host) {
    InitSeqInfo(&s->seq);
    s->tty = nullptr;
    s->dialog_result[0] = '\0';
    s->frame_text[0] = '\0';
    InitStore(&s->store);
    s->host = host;
    s->stats = RUN_STATS{};
    // -1 means no device code has been seen yet; EvaluateWritePacket stores each answer's code and
    // only shows a message for codes of 0 and up.
    s->stats.last_device_code = -1;
    s->options = SESSION_OPTIONS{};
    s->packet_sends = 0;
    s->wait_held = false;
}

void EndSession(SESSION* s) { FileClose(&s->store.files); }

namespace {

// The receive thread calls this with the session that SessionSetPort stored as notice_context, and
// the message goes through that session's host.
void PortNotice(void* session, const char* text, const char* caption) {
    const HOST* host = static_cast<SESSION*>(session)->host;
    host->message_box(host->context, text, caption);
}

}  // namespace

void SessionSetPort(SESSION* s, TTYINFO* tty) {
    s->tty = tty;
    if (tty == nullptr) return;
    tty->notice = PortNotice;
    tty->notice_context = s;
}

void PaneAppend(SESSION* s, int pane, const char* text) { s->host->pane_append(s->host->context, pane, text); }

void PanePrependLine(SESSION* s, int pane, const char* text) {
    s->host->pane_prepend_line(s->host->context, pane, text);
}

void PaneSetText(SESSION* s, int pane, const char* text) { s->host->pane_set_text(s->host->context, pane, text); }

int PaneGetText(SESSION* s, int pane, char* buffer, int cap) {
    return s->host->pane_get_text(s->host->context, pane, buffer, cap);
}

void ShowMessage(SESSION* s, const char* text) { s->host->message_box(s->host->context, text, MESSAGE_CAPTION); }

void Trace(SESSION* s, const char* text) {
    // Does nothing while log_to_file is off; the length comes from strlen, so text must end in a
    // NUL.
    if (s->seq.log_to_file) TraceLogAppend(&s->store, text, static_cast<int32_t>(std::strlen(text)));
}

bool OpenSessionPort(SESSION* s) {
    // The wait cursor is raised with 1 and lowered with 0 around OpenPort, whatever OpenPort
    // returns.
    s->host->show_wait_cursor(s->host->context, 1);
    bool opened = OpenPort(s->tty);
    s->host->show_wait_cursor(s->host->context, 0);
    return opened;
}

void RestoreDestination(SESSION* s) {
    char dest[TRACE_FILE_DESTINATION_BYTES + 1];
    // The pane keeps its text when no stored destination can be read.
    if (ReadStoredDestination(&s->store, dest)) PaneSetText(s, EDIT_DEST, dest);
}

void SaveDestination(SESSION* s) {
    // Up to nine characters are fetched; only the first seven are kept.
    char dest[10];
    // Text shorter than TRACE_FILE_DESTINATION_BYTES is not written, so the stored destination
    // stays as it was; for example "AB" (2 characters) is dropped.
    if (PaneGetText(s, EDIT_DEST, dest, sizeof dest) < TRACE_FILE_DESTINATION_BYTES) return;
    WriteStoredDestination(&s->store, dest);
}
