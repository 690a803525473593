/*
 * Copies what the receive thread collected and reports it. A length line goes to Recv and Debug, a
 * CRC note goes to Debug, and a printable echo of the first eval_len bytes goes to both.
 * AppendReceivedField builds one labelled answer field for the evaluators.
 */
#include "sequencer/intake.h"

#include <cstdio>

#include "sequencer/command_ids.h"
#include "sequencer/session.h"
#include "serial/ttyinfo.h"

namespace {

// Shorter answers cannot hold a whole frame; their CRC is not looked at.
constexpr int32_t kIntakeCrcMin = 21;

}  // namespace

void IntakeResponse(SESSION* s, RESPONSE_COPY* copy) {
    TakeResponse(s->tty, copy);
    // Without a port record, nothing is reported and the copy is left as TakeResponse made it.
    if (s->tty == nullptr) return;
    const int32_t n = copy->count;

    char line[32];
    std::snprintf(line, sizeof line, "len = %d\r\n", static_cast<int>(n));
    PaneAppend(s, EDIT_RECV, line);
    PaneAppend(s, EDIT_DEBUG, line);

    // An answer shorter than 21 bytes, for example 12, gets the second CRC note without being
    // checked.
    if (n >= kIntakeCrcMin) {
        if (CheckResponseCrc(copy->bytes, n) != 0) PaneAppend(s, EDIT_DEBUG, "CRC Failed, 843\r\n");
    } else {
        PaneAppend(s, EDIT_DEBUG, "CRC Failed, 846\r\n");
    }

    char echo[ECHO_TEXT_MAX];
    BytesToPrintable(echo, copy->bytes, copy->eval_len, false);
    PaneAppend(s, EDIT_RECV, echo);
    PaneAppend(s, EDIT_RECV, "\r\n");
    PaneAppend(s, EDIT_DEBUG, echo);
    PaneAppend(s, EDIT_DEBUG, "\r\n");
}

void AppendReceivedField(SESSION* s, int pane, const char* label, const RESPONSE_COPY* response, int32_t offset,
                         int32_t width, const char* end) {
    constexpr int kTextMax = 32;
    // There is room for a 32-character label, 16 field characters, a 32-character end and the
    // terminator, 81 bytes in all.
    char line[kTextMax + FIELD_SHOWN_MAX + kTextMax + 1];
    int n = 0;
    // Labels longer than 32 characters are cut, and so are ends (166), so the buffer never
    // overflows.
    for (const char* p = label; *p != '\0' && n < kTextMax; ++p) line[n++] = *p;
    for (int32_t i = 0; i < width && i < FIELD_SHOWN_MAX; ++i) {
        // A field cut short by a short answer shows what arrived, nothing more.
        if (!ResponseHas(response, offset + i, 1)) break;
        line[n++] = static_cast<char>(response->bytes[offset + i]);
    }
    int written = 0;
    for (const char* p = end; *p != '\0' && written < kTextMax; ++p, ++written) line[n++] = *p;
    line[n] = '\0';
    PaneAppend(s, pane, line);
}
