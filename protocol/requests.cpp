/*
 * Maps command ids to the two-character codes of their requests and builds the plain requests from
 * the shared sequencer state g_seq. It also evaluates several loader answers by appending their
 * received fields to the debug pane. The write-packet evaluator reads Type and value at offsets 10
 * and 14, checks the value against g_seq.expect_seq and shows the message of any known error code.
 * g_seq.cur_cmd and g_seq.expect_seq must be set before a request is built.
 */
#include "protocol/requests.h"

#include "app/host.h"
#include "sequencer/command_ids.h"
#include "sequencer/seqinfo.h"

namespace {

struct CATALOGUE_ROW {
    int32_t id;
    const char* code;
};

// Some codes serve two ids: "21" for IDM_APP_RESET and BTN_RESETCMD, and "41" for
// ID_FWUG_INPROCESS and IDM_SEND_ONE_WRITE. Ids not listed, such as BTN_SEND or BTN_FIND, have no
// code.
constexpr CATALOGUE_ROW kCatalogue[] = {
    {BTN_VERSION, "05"},
    {IDM_APP_RESET, "21"},
    {BTN_RESETCMD, "21"},
    {BTN_CAP, "40"},
    {ID_FWUG_INPROCESS, "41"},
    {IDM_SEND_ONE_WRITE, "41"},
    {BTN_GO, "42"},
    {IDM_READ_FLASH, "43"},
    {IDM_GET_SEQ_NUM, "44"},
    {IDM_RESET_FLASH_VARS, "45"},
    {IDM_GET_BL_ATTR, "46"},
    {IDM_READ_EEPROM, "47"},
    {IDM_WRITE_EEPROM, "48"},
    {IDM_BL_GET_CRC, "49"},
};

struct ERROR_ROW {
    int32_t code;
    const char* message;
};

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
constexpr int32_t WRITE_ANSWER_MIN = 19;

// Only a pointer into the received bytes; callers check eval_len before reading through it.
const char* Field(const RESPONSE_COPY* response, int32_t offset) {
    return reinterpret_cast<const char*>(response->bytes) + offset;
}

}  // namespace

const char* RequestCode(int32_t id) {
    for (const CATALOGUE_ROW& row : kCatalogue)
        if (row.id == id) return row.code;
    return nullptr;
}

// An id without a code sets ST_RESET and leaves out->count as it was, so no frame is built.
void BuildCatalogueRequest(TTYINFO*, OUTGOING* out) {
    const char* code = RequestCode(g_seq.cur_cmd);
    if (code == nullptr) {
        g_seq.seq_state = ST_RESET;
        return;
    }
    // With an empty payload the frame holds only the head with its code, the sequence value and
    // the CRC.
    out->count = BuildFramedRequest(code, "", g_seq.expect_seq, out->bytes);
}

const char* LoaderErrorMessage(int32_t code) {
    for (const ERROR_ROW& row : kLoaderErrors)
        if (row.code == code) return row.message;
    return nullptr;
}

void AppendReceivedField(int pane, const char* label, const RESPONSE_COPY* response,
                         int32_t offset, int32_t width, const char* end) {
    constexpr int kTextMax = 32;
    // Room for at most 32 label characters, FIELD_SHOWN_MAX field characters, 32 end characters
    // and the terminator; each loop below is capped to fit.
    char line[kTextMax + FIELD_SHOWN_MAX + kTextMax + 1];
    int n = 0;
    for (const char* p = label; *p != '\0' && n < kTextMax; ++p) line[n++] = *p;
    for (int32_t i = 0; i < width && i < FIELD_SHOWN_MAX; ++i) {
        // A field cut short by a short answer shows what arrived, nothing more.
        if (!ResponseHas(response, offset + i, 1)) break;
        line[n++] = static_cast<char>(response->bytes[offset + i]);
    }
    int written = 0;
    // The end text is cut at 32 characters, just as the label is.
    for (const char* p = end; *p != '\0' && written < kTextMax; ++p, ++written) line[n++] = *p;
    line[n] = '\0';
    PaneAppend(pane, line);
}

void EvaluateBlGetCrc(TTYINFO*, const RESPONSE_COPY* response) {
    // Only an answer with the four-character CRC field has these fields.
    if (response->eval_len != 25) return;
    // Offsets of the 25-byte answer: Src 1–2, Dest 3–9, Type 10–11, Rdr 12–13 and CRC 14–17.
    AppendReceivedField(EDIT_DEBUG, "Src: ", response, 1, 2);
    AppendReceivedField(EDIT_DEBUG, "Dest: ", response, 3, 7);
    AppendReceivedField(EDIT_DEBUG, "Type: ", response, 10, 2);
    AppendReceivedField(EDIT_DEBUG, "Rdr: ", response, 12, 2);
    AppendReceivedField(EDIT_DEBUG, "CRC: ", response, 14, 4);
}

// No length check here; fields reaching up to offset 23 that were not received are shortened or
// left empty by AppendReceivedField.
void EvaluateBlAttributes(TTYINFO*, const RESPONSE_COPY* response) {
    PaneAppend(EDIT_DEBUG, "Get Boot-Loader Attributes\r\n");
    AppendReceivedField(EDIT_DEBUG, "Max Packet Size: ", response, 14, 4);
    AppendReceivedField(EDIT_DEBUG, "Firmware Version: ", response, 18, 4);
    AppendReceivedField(EDIT_DEBUG, "uP Type: ", response, 22, 2);
}

void EvaluateAppReset(TTYINFO*, const RESPONSE_COPY*) {
    PaneAppend(EDIT_DEBUG, "ST_RECV, after reset 57k, All Done\r\n");
}

// Example with g_seq.expect_seq 3: Type "83" with "03" is acknowledged. Type "85" with "26" shows
// its sequence mismatch message and still lets the transfer go on. Type "85" with "23" shows
// "unknown command" and fails.
int EvaluateWritePacket(const RESPONSE_COPY* response) {
    if (response->eval_len < WRITE_ANSWER_MIN) return WRITE_FAILED;
    int32_t type = HexToInt(Field(response, 10), 2);
    int32_t value = HexToInt(Field(response, 14), 2);
    if (type == WRITE_ACK_TYPE)
        return value == g_seq.expect_seq ? WRITE_ACKNOWLEDGED : WRITE_FAILED;
    if (type == WRITE_ERROR_TYPE) {
        // A code without a table entry shows nothing but is still judged below.
        const char* message = LoaderErrorMessage(value);
        if (message != nullptr) PaneAppend(EDIT_DEBUG, message);
        // The one error report that lets the transfer go on with the next packet.
        return value == ERROR_SEQ_MISMATCH ? WRITE_SEQ_MISMATCH : WRITE_FAILED;
    }
    // Any Type other than 0x83 and 0x85 fails.
    return WRITE_FAILED;
}
