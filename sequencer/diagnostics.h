// The evaluation of the diagnostic answers (seq_state is already ST_RESET;
// all of them leave it there).
#pragma once

#include "protocol/frame_codec.h"

struct SESSION;

void EvaluateBlGetCrc(SESSION* s, const RESPONSE_COPY* response);
void EvaluateBlAttributes(SESSION* s, const RESPONSE_COPY* response);
void EvaluateAppReset(SESSION* s, const RESPONSE_COPY* response);
