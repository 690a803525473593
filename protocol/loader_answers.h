// What the loader's answers say: the two answer forms of a firmware write
// packet, the error report and the messages of its error codes. Pure.
#pragma once

#include <cstdint>

#include "protocol/frame_codec.h"

// Outcome of the answer to a write packet.
constexpr int WRITE_FAILED = 0;
constexpr int WRITE_ACKNOWLEDGED = 1;  // Type 0x83 carrying the packet's number
constexpr int WRITE_SEQ_MISMATCH = 2;  // Type 0x85, code 0x26: accepted as well

constexpr int WRITE_ACK_TYPE = 0x83;
constexpr int WRITE_ERROR_TYPE = 0x85;
constexpr int ERROR_SEQ_MISMATCH = 0x26;

// Reads Type and the acknowledged number or error code of the answer to the
// write packet numbered `expect_seq`. Answers shorter than 19 bytes are
// failed unread.
int ReadWriteAnswer(const RESPONSE_COPY* response, int32_t expect_seq);
inline bool WriteAccepted(int outcome) { return outcome != WRITE_FAILED; }

// The code of an error report (Type 0x85, at least 19 bytes), or -1 for
// any other answer.
int32_t ErrorReportCode(const RESPONSE_COPY* response);

// Message of a loader error code, or null for a code without one.
const char* LoaderErrorMessage(int32_t code);
