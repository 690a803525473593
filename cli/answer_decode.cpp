/*
 * Turns the bytes of an answer frame into the report's fields by fixed character offsets chosen
 * per command. The small helpers cut a text slice, check that a slice is hex, and render bytes as
 * hex or as printable text; DecodeAnswer always fills `raw` and then sets only the fields its
 * command has. Every offset counts from the LF at byte 0, so the data field starts at 14, right
 * after the 13 head characters.
 */
#include "cli/answer_decode.h"

#include <string>
#include <vector>

#include "protocol/frame_codec.h"

namespace {

// Field offsets in an answer frame (the LF at 0).
constexpr int32_t DATA_AT = 14;
// 1 LF + 13 head + 2 sequence + 4 CRC + 1 CR = 21, the length of an answer with an empty data
// field.
constexpr int32_t FRAME_OVERHEAD = 21;  // LF, 13 head characters, 2 sequence, 4 CRC, CR
// 2 sequence + 4 CRC + 1 CR = 7, so the data field of a `count`-byte answer is `count - DATA_AT -
// TAIL` characters long.
constexpr int32_t TAIL = 7;             // sequence, CRC, CR after the data field
constexpr int32_t CRC_ANSWER_LEN = 25;  // the only crc answer the window decodes
// For read-eeprom, two hex characters at 16 give the byte count, and the data follows at 18 as two
// characters per byte.
constexpr int32_t EEPROM_LEN_AT = 16;
constexpr int32_t EEPROM_DATA_AT = 18;
constexpr int32_t EEPROM_DATA_MAX = 7;

// There is no bounds check here: the caller must already know that `from + length` is within the
// answer.
std::string Text(const uint8_t* bytes, int32_t from, int32_t length) {
    return std::string(reinterpret_cast<const char*>(bytes) + from, static_cast<size_t>(length));
}

bool IsHex(const uint8_t* bytes, int32_t from, int32_t length) {
    for (int32_t i = from; i < from + length; ++i) {
        const char c = static_cast<char>(bytes[i]);
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit) return false;
    }
    return true;
}

// The vector starts zeroed and has one byte more than the two digits per byte, so `data()` is
// always a terminated string, "" when `count` is 0.
std::string Hex(const uint8_t* bytes, int32_t count) {
    std::vector<char> text(2 * static_cast<size_t>(count) + 1);
    BytesToHex(text.data(), bytes, count, true);
    return text.data();
}

// The characters between the LF and the CR; anything unprintable in the
// window's rendering, two hex digits each.
std::string AnswerFrameText(const uint8_t* bytes, int32_t count) {
    // The LF and the CR are stripped only when present; a 25-byte answer with both renders its 23
    // inner characters.
    int32_t from = count > 0 && bytes[0] == '\n' ? 1 : 0;
    int32_t to = count > from && bytes[count - 1] == '\r' ? count - 1 : count;
    std::vector<char> text(2 * static_cast<size_t>(to - from) + 1);
    BytesToPrintable(text.data(), bytes + from, to - from, true);
    return text.data();
}

}  // namespace

void DecodeAnswer(CLI_COMMAND command, const uint8_t* bytes, int32_t count, ANSWER_REPORT* answer) {
    // A negative count is read as an empty answer, so `raw` becomes "" and no field is set.
    if (count < 0) count = 0;
    answer->raw = Hex(bytes, count);
    switch (command) {
        case CLI_COMMAND::VERSION:
            if (count > 0) answer->frame = AnswerFrameText(bytes, count);
            break;
        case CLI_COMMAND::ATTRIBUTES:
            // Attributes need 10 data characters: 4 hex for the packet size, 4 for the firmware
            // version and 2 for the up type.
            if (count >= DATA_AT + 10) {
                // Only the packet size is checked for hex; the two text fields are copied as they
                // stand.
                if (IsHex(bytes, DATA_AT, 4)) answer->max_packet_size = HexToInt(reinterpret_cast<const char*>(bytes) + DATA_AT, 4);
                answer->firmware_version = Text(bytes, DATA_AT + 4, 4);
                answer->up_type = Text(bytes, DATA_AT + 8, 2);
            }
            break;
        case CLI_COMMAND::CRC:
            // 25 = 21 overhead + 4 data characters, the CRC text; any other length leaves `crc`
            // unset.
            if (count == CRC_ANSWER_LEN) answer->crc = Text(bytes, DATA_AT, 4);
            break;
        case CLI_COMMAND::READ_FLASH:
            // A count of at least 21 keeps the slice length at 0 or more. For example, an 85-byte
            // piece gives 85 - 14 - 7 = 64 data characters, which are appended to whatever earlier
            // pieces left.
            if (count >= FRAME_OVERHEAD) answer->data = answer->data.value_or("") + Text(bytes, DATA_AT, count - DATA_AT - TAIL);
            break;
        case CLI_COMMAND::READ_EEPROM: {
            if (count < EEPROM_DATA_AT || !IsHex(bytes, EEPROM_LEN_AT, 2)) break;
            const int32_t length = HexToInt(reinterpret_cast<const char*>(bytes) + EEPROM_LEN_AT, 2);
            // The length must be 1 to 7 bytes and fully present. A length of 3 needs count >= 24
            // and takes 6 characters from offset 18.
            if (length >= 1 && length <= EEPROM_DATA_MAX && count >= EEPROM_DATA_AT + 2 * length)
                answer->data = Text(bytes, EEPROM_DATA_AT, 2 * length);
            break;
        }
        default:
            break;
    }
}
