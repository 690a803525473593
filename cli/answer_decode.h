// The decoded fields of a command's answer frame for the report: the
// bytes as collected after the request (LF first, CR last).
#pragma once

#include <cstdint>

#include "cli/cli_options.h"
#include "cli/port_report.h"

// Sets answer->raw to the bytes as hex and the command's fields: version
// `frame`; attributes `max_packet_size`, `firmware_version`, `up_type`;
// crc `crc`; read-eeprom `data`. read-flash appends the piece's data field
// to `data`, so calling it for each piece answer taken (not for an error
// report that ends the read) gives them all in order.
// A field the answer is too short for, or (a number) not hex, is left out.
void DecodeAnswer(CLI_COMMAND command, const uint8_t* bytes, int32_t count, ANSWER_REPORT* answer);
