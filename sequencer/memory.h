// The memory requests of the sequencer: flash read in pieces of at most 32
// bytes while read_remain lasts, EEPROM read and write with the parameter
// dialog's answer as typed after the frame head.
#pragma once

#include "protocol/frame_codec.h"
#include "sequencer/operations.h"

struct SESSION;

// The next piece from read_addr; the one after follows while answers are
// longer than 28 bytes.
void BuildReadFlashRequest(SESSION* s, OUTGOING* out);
void EvaluateReadFlash(SESSION* s, const RESPONSE_COPY* response);

void BuildReadEepromRequest(SESSION* s, OUTGOING* out);
void EvaluateReadEeprom(SESSION* s, const RESPONSE_COPY* response);
void BuildWriteEepromRequest(SESSION* s, OUTGOING* out);
