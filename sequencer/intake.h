// The response intake that every answer passes first, and the display of
// an answer's fields.
#pragma once

#include <cstdint>

#include "protocol/frame_codec.h"

struct SESSION;

// The copy of what the receive thread collected, with its length line, CRC
// report and printable echo in the Recv and Debug panes.
void IntakeResponse(SESSION* s, RESPONSE_COPY* copy);

// Appends label, the received characters of the field at offset..offset+width-1
// (those not received are left out) and the line's end. Label and end are
// short constant texts; width is at most FIELD_SHOWN_MAX.
constexpr int32_t FIELD_SHOWN_MAX = 16;
void AppendReceivedField(SESSION* s, int pane, const char* label, const RESPONSE_COPY* response, int32_t offset,
                         int32_t width, const char* end = "\r\n");
