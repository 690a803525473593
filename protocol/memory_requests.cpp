/*
 * Checks the texts of the parameter dialogs' edit boxes against each dialog's fixed lengths.
 * Accepted address and value digits are joined into the caller's result text, which is emptied on
 * rejection. A flash read is cut into requests of at most 32 bytes, each sent as a hex payload of
 * address and length. The only state is the caller's variables, passed in by pointer.
 */
#include "protocol/memory_requests.h"

#include <cstring>

#include "protocol/frame_codec.h"

namespace {

// Length of a box's text as the dialog takes it: at most DIALOG_FIELD_MAX - 1.
int32_t FieldLength(const char* text) {
    // A null box counts as empty, so it fails every length rule.
    if (text == nullptr) return 0;
    int32_t n = 0;
    while (n < DIALOG_FIELD_MAX - 1 && text[n] != '\0') ++n;
    return n;
}

// Joins two accepted fields into the result; their lengths were checked
// against the capacity by the caller's rule.
void SetResult(char* result, const char* first, int32_t first_len, const char* second, int32_t second_len) {
    // The longest join is 2 + 14 = 16 characters plus the terminator, which fits DIALOG_RESULT_MAX
    // (18).
    std::memcpy(result, first, static_cast<size_t>(first_len));
    std::memcpy(result + first_len, second, static_cast<size_t>(second_len));
    result[first_len + second_len] = '\0';
}

}  // namespace

void CancelParamDialog(char* result) { result[0] = '\0'; }

void AcceptReadData(char* result, const char* flash_addr, const char* read_count) {
    int32_t addr_len = FieldLength(flash_addr);
    int32_t count_len = FieldLength(read_count);
    // Example: "00002000" and "0004" become "000020000004"; only the lengths are checked, not
    // whether the characters are hex digits.
    if (addr_len != 8 || count_len != 4) {
        CancelParamDialog(result);
        return;
    }
    SetResult(result, flash_addr, addr_len, read_count, count_len);
}

void AcceptReadE2(char* result, const char* e2_addr, const char* length) {
    int32_t addr_len = FieldLength(e2_addr);
    int32_t length_len = FieldLength(length);
    if (addr_len != 2 || length_len != 2) {
        CancelParamDialog(result);
        return;
    }
    SetResult(result, e2_addr, addr_len, length, length_len);
}

void AcceptWriteData(char* result, const char* write_addr, const char* data) {
    int32_t addr_len = FieldLength(write_addr);
    int32_t data_len = FieldLength(data);
    // The data must be whole hex pairs, 2 to 14 characters, which is 1 to 7 bytes.
    if (addr_len != 2 || data_len < 2 || data_len > 14 || data_len % 2 != 0) {
        CancelParamDialog(result);
        return;
    }
    SetResult(result, write_addr, addr_len, data, data_len);
}

void NextFlashPiece(uint32_t* read_addr, int32_t* read_remain, char* payload) {
    uint32_t addr = *read_addr;
    int32_t length;
    // Example: address 0x2000 with 40 remaining gives a piece of 32 and moves to 0x2020 with 8
    // remaining. The next call sends 8 and leaves 0.
    if (*read_remain > FLASH_PIECE_MAX) {
        length = FLASH_PIECE_MAX;
        *read_addr = addr + FLASH_PIECE_MAX;  // unsigned: wraps at 2^32
        *read_remain -= FLASH_PIECE_MAX;
    } else {
        // A negative remainder is sent as length 0 and then counts as finished.
        length = *read_remain > 0 ? *read_remain : 0;
        *read_remain = 0;
    }
    // Six bytes: the address with its most significant byte first, then a 16-bit length in the
    // same order. This gives 12 hex characters plus the terminator, matching FLASH_PIECE_PAYLOAD.
    const uint8_t bytes[6] = {
        static_cast<uint8_t>(addr >> 24), static_cast<uint8_t>(addr >> 16),
        static_cast<uint8_t>(addr >> 8),  static_cast<uint8_t>(addr),
        static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
    };
    BytesToHex(payload, bytes, 6, true);
}
