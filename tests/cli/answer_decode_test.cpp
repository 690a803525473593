/*
 * Checks that DecodeAnswer turns a loader's answer bytes for one CLI command into an
 * ANSWER_REPORT. The report carries the raw hex of every byte, the frame text, and the fields the
 * command names: packet size, firmware version, CRC, EEPROM or flash data. Answer builds
 * well-formed frames carrying a real CRC16, and Decode runs one answer into a fresh report. The
 * flash test instead feeds several answers into one report, so data grows while raw holds only the
 * latest answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/answer_decode.h"
#include "protocol/frame_codec.h"

namespace {

// An answer frame as a loader sends it: LF, source, destination, type,
// reader, data, sequence, CRC of the text, CR.
std::string Answer(const std::string& type, const std::string& data) {
    // The source "01", a destination of seven zeros, the reader "00" and the sequence "01" fill
    // the fixed fields around the type and data.
    const std::string text = "01" + std::string("0000000") + type + "00" + data + "01";
    char crc[8];
    // The CRC is taken over the text alone, without the LF, and written as hex at the start of
    // crc.
    AppendCrcHex(crc, 0, CalcCrc16(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())));
    return "\n" + text + crc + "\r";
}

ANSWER_REPORT Decode(CLI_COMMAND command, const std::string& answer) {
    ANSWER_REPORT a;
    DecodeAnswer(command, reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()), &a);
    return a;
}

}  // namespace

TEST(AnswerDecode, RawIsEveryByteAsHex) {
    // The explicit length of 4 keeps all four bytes, LF '0' 0xB0 CR, which give 0A 30 B0 0D; this
    // is no frame, so no field is decoded.
    const ANSWER_REPORT a = Decode(CLI_COMMAND::SEQ, std::string("\n0\xB0\r", 4));
    EXPECT_EQ(a.raw, "0A30B00D");
    EXPECT_FALSE(a.frame || a.data || a.crc || a.max_packet_size);
}

TEST(AnswerDecode, VersionFrameIsTheTextBetweenLfAndCr) {
    const std::string answer = Answer("81", "0203");
    const ANSWER_REPORT a = Decode(CLI_COMMAND::VERSION, answer);
    ASSERT_TRUE(a.frame);
    // Dropping the first and last characters leaves what lies between LF and CR, CRC included.
    EXPECT_EQ(*a.frame, answer.substr(1, answer.size() - 2));
}

TEST(AnswerDecode, Attributes) {
    // The data field "0100" is hex 0x0100, which is 256; then come the firmware text "0102" and
    // the type "07".
    ANSWER_REPORT a = Decode(CLI_COMMAND::ATTRIBUTES, Answer("86", "0100" "0102" "07"));
    ASSERT_TRUE(a.max_packet_size);
    EXPECT_EQ(*a.max_packet_size, 256);
    EXPECT_EQ(a.firmware_version, "0102");
    EXPECT_EQ(a.up_type, "07");

    // A size that is not hex is no number; the texts are shown as sent.
    a = Decode(CLI_COMMAND::ATTRIBUTES, Answer("86", "01G0" "0102" "07"));
    // The G makes the size unreadable, yet the firmware text beside it is still reported.
    EXPECT_FALSE(a.max_packet_size);
    EXPECT_EQ(a.firmware_version, "0102");

    // An error report is too short to carry them.
    a = Decode(CLI_COMMAND::ATTRIBUTES, Answer("85", "23"));
    // Type 85 with the two-character data "23" is an error answer, too short to hold any of the
    // three fields.
    EXPECT_FALSE(a.max_packet_size || a.firmware_version || a.up_type);
}

TEST(AnswerDecode, CrcOnlyFromAnAnswerOfItsLength) {
    // Only a data field of exactly four characters becomes the CRC; six characters, or an error
    // answer, give none.
    EXPECT_EQ(Decode(CLI_COMMAND::CRC, Answer("89", "ABC0")).crc, "ABC0");
    EXPECT_FALSE(Decode(CLI_COMMAND::CRC, Answer("89", "ABC000")).crc);
    EXPECT_FALSE(Decode(CLI_COMMAND::CRC, Answer("85", "23")).crc);
}

TEST(AnswerDecode, EepromShowsTheLengthItNames) {
    struct Case {
        std::string data;
        const char* shown;  // null: no data
    };
    // Each data field is the address "3D", a length byte, then the bytes; only 2 × length
    // characters are shown. With 02 and "55AAFF", that gives "55AA". A length of 00, one above 07,
    // or one that is not hex gives no data.
    const Case cases[] = {
        {"3D" "01" "55", "55"},
        {"3D" "02" "55AAFF", "55AA"},
        {"3D" "07" "0011223344556677", "00112233445566"},
        {"3D" "00" "55", nullptr},
        {"3D" "08" "0011223344556677", nullptr},
        {"3D" "0x" "55", nullptr},
    };
    for (const Case& c : cases) {
        const ANSWER_REPORT a = Decode(CLI_COMMAND::READ_EEPROM, Answer("87", c.data));
        if (c.shown) {
            EXPECT_EQ(a.data, c.shown) << c.data;
        } else {
            EXPECT_FALSE(a.data) << c.data;
        }
    }
}

TEST(AnswerDecode, FlashPiecesAppendTheirDataFieldsInOrder) {
    ANSWER_REPORT a;
    // The first piece carries 64 characters of '1' and the second "2233", decoded in that order
    // into the same report.
    const std::string pieces[] = {Answer("83", std::string(64, '1')), Answer("83", "2233")};
    for (const std::string& p : pieces)
        DecodeAnswer(CLI_COMMAND::READ_FLASH, reinterpret_cast<const uint8_t*>(p.data()),
                     static_cast<int32_t>(p.size()), &a);
    EXPECT_EQ(a.data, std::string(64, '1') + "2233");
    // Each byte becomes two hex digits, so raw is twice the length of the second answer alone.
    EXPECT_EQ(a.raw.size(), 2 * pieces[1].size()) << "raw is the last answer";
}
