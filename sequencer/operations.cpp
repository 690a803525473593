// The operation table. One row per operation id: its command code, the
// builder that ST_START runs and the evaluator that ST_RECV runs once bytes
// arrived. A row is added here for every operation; an id without a row
// stops the run with the default error.
#include "sequencer/operations.h"

#include "sequencer/capture.h"
#include "sequencer/command_ids.h"
#include "sequencer/diagnostics.h"
#include "sequencer/memory.h"
#include "sequencer/session.h"
#include "sequencer/upgrade.h"

namespace {

const OPERATION kOperations[] = {
    {BTN_VERSION, "05", BuildPlainRequest, nullptr},
    {BTN_RESET3856, nullptr, BuildRawReset, EvaluateCapture},
    {ID_RESET_RSVP, nullptr, nullptr, EvaluateResetRsvp},
    {BTN_RESETCMD, "21", BuildResetRequest, EvaluateResetRsvp},
    {BTN_CAP, "40", BuildCapture, EvaluateCapture},
    {ID_FWUG_INPROCESS, "41", BuildWritePacket, EvaluateUpgradeAnswer},
    {BTN_GO, "42", BuildPlainRequest, EvaluateGo},
    {IDM_BL_GET_CRC, "49", BuildPlainRequest, EvaluateBlGetCrc},
    {IDM_APP_RESET, "21", BuildPlainRequest, EvaluateAppReset},
    {IDM_READ_FLASH, "43", BuildReadFlashRequest, EvaluateReadFlash},
    {IDM_RESET_FLASH_VARS, "45", BuildPlainRequest, nullptr},
    {IDM_SEND_ONE_WRITE, "41", BuildWritePacket, EvaluateSendOneWrite},
    {IDM_GET_SEQ_NUM, "44", BuildPlainRequest, nullptr},
    {IDM_GET_BL_ATTR, "46", BuildPlainRequest, EvaluateBlAttributes},
    {IDM_READ_EEPROM, "47", BuildReadEepromRequest, EvaluateReadEeprom},
    {IDM_WRITE_EEPROM, "48", BuildWriteEepromRequest, nullptr},
};

}  // namespace

const OPERATION* FindOperation(int32_t id) {
    for (const OPERATION& op : kOperations) {
        if (op.id == id) return &op;
    }
    return nullptr;
}

const char* RequestCode(int32_t id) {
    const OPERATION* op = FindOperation(id);
    return op != nullptr ? op->code : nullptr;
}

void BuildRequestFrame(SESSION* s, const char* payload, int32_t sequence, OUTGOING* out) {
    // Fetching one character more than a Destination shows whether the box
    // holds more than seven.
    char dest[DESTINATION_LEN + 2];
    PaneGetText(s, EDIT_DEST, dest, sizeof dest);
    out->count = BuildFramedRequest(dest, RequestCode(s->seq.cur_cmd), payload, sequence, s->frame_text, out->bytes);
}

void BuildPlainRequest(SESSION* s, OUTGOING* out) {
    if (RequestCode(s->seq.cur_cmd) == nullptr) {
        s->seq.seq_state = ST_RESET;
        return;
    }
    BuildRequestFrame(s, "", s->seq.expect_seq, out);
}
