/*
 * Reads the loader's answers to firmware write packets and its error reports. The Type at offset
 * 10 and the value at offset 14 are read as two hex characters each. The value is the acknowledged
 * packet number or an error code, and the table below gives each code its message. Nothing is kept
 * between calls, and answers shorter than 19 bytes are never read.
 */
#include "protocol/loader_answers.h"

namespace {

// An error code of the loader paired with a message that ends in CR LF.
struct ERROR_ROW {
    int32_t code;
    const char* message;
};

// Searched front to back by LoaderErrorMessage; a code not listed here, such as 0x07, gets no
// message.
constexpr ERROR_ROW kLoaderErrors[] = {
    {0x02, "Info on port not available\r\n"},
    {0x03, "Invalid messge length\r\n"},
    {0x04, "relay number invalid\r\n"},
    {0x05, "activation time not valid\r\n"},
    {0x06, "data received is out of range\r\n"},
    {0x08, "message invalid during idle mode\r\n"},
    {0x09, "activate control on with no override enabled\r\n"},
    {0x21, "pass thru was attempted with Input/Output mismatch\r\n"},
    {0x22, "receive buffer over-flow\r\n"},
    {0x23, "unknown command\r\n"},
    {0x24, "write packet too short in length, less than 27 bytes\r\n"},
    {0x25, "write packet payload not a multiple of 2\r\n"},
    {0x26, "write packet sequence mis-match\r\n"},
    {0x27, "flash address less than base of app\r\n"},
    {0x28, "number of flash memory bytes to read must be 64 or less\r\n"},
    {0x29, "invalid read packet length, sb 41 bytes\r\n"},
    {0x2A, "read length too long\r\n"},
    {0x2B, "write length too long\r\n"},
};

// Shortest answer whose Type and sequence/code fields are worth reading.
constexpr int32_t kAnswerFieldsMin = 19;

// Takes the two characters at offset as a hex number; the 19-byte minimum that callers check keeps
// offsets 10 and 14 inside what was received.
int32_t Field(const RESPONSE_COPY* response, int32_t offset) {
    return HexToInt(reinterpret_cast<const char*>(response->bytes) + offset, 2);
}

}  // namespace

// Example with expect_seq 5: Type "83" with "05" is acknowledged, and "83" with "06" fails. Type
// "85" with "26" is a sequence mismatch, which WriteAccepted also counts as accepted. Every other
// Type fails.
int ReadWriteAnswer(const RESPONSE_COPY* response, int32_t expect_seq) {
    if (response->eval_len < kAnswerFieldsMin) return WRITE_FAILED;
    int32_t type = Field(response, 10);
    int32_t value = Field(response, 14);
    if (type == WRITE_ACK_TYPE) return value == expect_seq ? WRITE_ACKNOWLEDGED : WRITE_FAILED;
    // The one error report that lets the transfer go on with the next packet.
    if (type == WRITE_ERROR_TYPE) return value == ERROR_SEQ_MISMATCH ? WRITE_SEQ_MISMATCH : WRITE_FAILED;
    return WRITE_FAILED;
}

// -1 stands both for an answer that is too short and for one of another Type.
int32_t ErrorReportCode(const RESPONSE_COPY* response) {
    if (response->eval_len < kAnswerFieldsMin || Field(response, 10) != WRITE_ERROR_TYPE) return -1;
    return Field(response, 14);
}

const char* LoaderErrorMessage(int32_t code) {
    for (const ERROR_ROW& row : kLoaderErrors)
        if (row.code == code) return row.message;
    return nullptr;
}
