// The operation table: per operation id its command code, the request
// builder run by ST_START and the response evaluator run by ST_RECV.
#pragma once

#include <cstdint>

#include "protocol/frame_codec.h"

struct SESSION;

// Room for the longest request on the line: a write packet with 256 data bytes.
constexpr int SEND_BUFFER_MAX = WRAPPED_FRAME_MAX;

struct OUTGOING {
    uint8_t bytes[SEND_BUFFER_MAX];
    int count;
};

// Leaves the bytes to send in *out, or sets seq_state to ST_RESET to stop
// the run. May change cur_cmd, wait_ticks, reset3856, total_fail and the
// port.
typedef void (*RequestBuilder)(SESSION* s, OUTGOING* out);

// Called with seq_state already ST_RESET; may set ST_START and change cur_cmd.
typedef void (*ResponseEvaluator)(SESSION* s, const RESPONSE_COPY* response);

struct OPERATION {
    int32_t id;
    const char* code;            // two-character command code; null: no framed request of its own
    RequestBuilder build;        // null: no request (the default error)
    ResponseEvaluator evaluate;  // null: nothing beyond the intake
};

// The row of `id`, or null when the table holds none.
const OPERATION* FindOperation(int32_t id);
// The command code of `id`, or null.
const char* RequestCode(int32_t id);

// The framed request of the running operation (the code of cur_cmd) for
// the destination in EDIT_DEST, into out; the text in frame_text.
void BuildRequestFrame(SESSION* s, const char* payload, int32_t sequence, OUTGOING* out);

// Builder of every request without payload: sequence value expect_seq.
// Stops the run for an id without a code.
void BuildPlainRequest(SESSION* s, OUTGOING* out);
