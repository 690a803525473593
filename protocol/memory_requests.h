// The memory requests' own rules: what their parameter dialogs accept, and
// how a flash read is cut into pieces. Pure: the dialog answer is a text
// the caller keeps (DIALOG_RESULT_MAX characters with the terminator).
#pragma once

#include <cstdint>

constexpr int DIALOG_RESULT_MAX = 18;

// What the dialogs' edit boxes hold when they open.
constexpr const char* READ_DATA_DEFAULT_ADDR = "00002000";  // IDC_FLASH_ADDR
constexpr const char* READ_DATA_DEFAULT_COUNT = "0004";     // IDC_READ_COUNT
constexpr const char* READ_DATA_DEFAULT_RFU = "RFU";        // IDC_RFU
constexpr const char* READ_E2_DEFAULT_ADDR = "3D";          // IDC_E2_ADDR
constexpr const char* READ_E2_DEFAULT_LENGTH = "01";        // IDC_E2_VALUE
constexpr const char* WRITE_DATA_DEFAULT_ADDR = "3D";       // IDC_WRITE_ADDR
constexpr const char* WRITE_DATA_DEFAULT_DATA = "55";       // IDC_E2_VALUE

// The dialogs read each edit box into a buffer of this size, so at most
// one character less is taken from it.
constexpr int DIALOG_FIELD_MAX = 18;

// Accept rules of the three dialogs' OK: each leaves the parameter digits in
// `result`, or empties it when the input is not accepted. An empty result
// means cancelled or rejected.
void AcceptReadData(char* result, const char* flash_addr, const char* read_count);  // 8 + 4 characters
void AcceptReadE2(char* result, const char* e2_addr, const char* length);            // 2 + 2
void AcceptWriteData(char* result, const char* write_addr, const char* data);        // 2 + 2..14, even
void CancelParamDialog(char* result);

// A flash read asks for pieces of at most 32 bytes from *read_addr
// (wrapping at 2^32) while *read_remain lasts.
constexpr int32_t FLASH_PIECE_MAX = 32;
constexpr int FLASH_PIECE_PAYLOAD = 13;  // address and length in hex, terminated
// The payload of the next piece; moves the position past it.
void NextFlashPiece(uint32_t* read_addr, int32_t* read_remain, char* payload);
