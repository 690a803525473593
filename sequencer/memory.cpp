#include "sequencer/memory.h"

#include "protocol/memory_requests.h"
#include "sequencer/command_ids.h"
#include "sequencer/intake.h"
#include "sequencer/session.h"

namespace {

// A piece answer must be longer than this for the read to go on; an error
// report of the loader is not.
constexpr int32_t FLASH_ANSWER_MORE = 28;

// EEPROM answers show at most this many data bytes.
constexpr int32_t EEPROM_DATA_MAX = 7;

}  // namespace

void BuildReadFlashRequest(SESSION* s, OUTGOING* out) {
    char payload[FLASH_PIECE_PAYLOAD];
    NextFlashPiece(&s->seq.read_addr, &s->seq.read_remain, payload);
    BuildRequestFrame(s, payload, s->seq.expect_seq, out);
}

void EvaluateReadFlash(SESSION* s, const RESPONSE_COPY* response) {
    if (response->eval_len > FLASH_ANSWER_MORE && s->seq.read_remain != 0) s->seq.seq_state = ST_START;
}

void BuildReadEepromRequest(SESSION* s, OUTGOING* out) {
    BuildRequestFrame(s, s->dialog_result, s->seq.expect_seq, out);
}

void EvaluateReadEeprom(SESSION* s, const RESPONSE_COPY* response) {
    // Past what arrived the copy is zero, which reads as length 0.
    int32_t length = HexToInt(reinterpret_cast<const char*>(response->bytes) + 16, 2);
    if (length == 0 || length > EEPROM_DATA_MAX) {
        PaneAppend(s, EDIT_DEBUG, "Error, len > 7 bytes\r\n");
        return;
    }
    AppendReceivedField(s, EDIT_DEBUG, "Read Data: [", response, 18, 2 * length, "]\r\n");
}

void BuildWriteEepromRequest(SESSION* s, OUTGOING* out) {
    BuildRequestFrame(s, s->dialog_result, s->seq.expect_seq, out);
}
