/*
 * Evaluators for three diagnostic answers. Each writes labelled fields of the answer, or a fixed
 * note, to the Debug pane and leaves seq_state at ST_RESET. The caller then ends the run from the
 * answer itself.
 */
#include "sequencer/diagnostics.h"

#include "sequencer/command_ids.h"
#include "sequencer/intake.h"
#include "sequencer/session.h"

// Fields are fixed offsets into the echoed answer, from offset 1 up to the CRC's last character at
// offset 17.
void EvaluateBlGetCrc(SESSION* s, const RESPONSE_COPY* response) {
    // Only an answer with the four-character CRC field has these fields.
    if (response->eval_len != 25) return;
    AppendReceivedField(s, EDIT_DEBUG, "Src: ", response, 1, 2);
    AppendReceivedField(s, EDIT_DEBUG, "Dest: ", response, 3, 7);
    AppendReceivedField(s, EDIT_DEBUG, "Type: ", response, 10, 2);
    AppendReceivedField(s, EDIT_DEBUG, "Rdr: ", response, 12, 2);
    AppendReceivedField(s, EDIT_DEBUG, "CRC: ", response, 14, 4);
}

// There is no length check here, so a short answer shows each field only as far as it arrived.
void EvaluateBlAttributes(SESSION* s, const RESPONSE_COPY* response) {
    PaneAppend(s, EDIT_DEBUG, "Get Boot-Loader Attributes\r\n");
    AppendReceivedField(s, EDIT_DEBUG, "Max Packet Size: ", response, 14, 4);
    AppendReceivedField(s, EDIT_DEBUG, "Firmware Version: ", response, 18, 4);
    AppendReceivedField(s, EDIT_DEBUG, "uP Type: ", response, 22, 2);
}

void EvaluateAppReset(SESSION* s, const RESPONSE_COPY*) {
    PaneAppend(s, EDIT_DEBUG, "ST_RECV, after reset 57k, All Done\r\n");
}
