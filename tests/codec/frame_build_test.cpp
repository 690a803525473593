/*
 * Tests the frame builder and CRC. The CRC checks cover known values and the rule that the five
 * lowest bits are always zero. BuildFramedRequest writes a request as LF, a text frame and CR, and
 * copies the text into frame_text. The text frame is a 13-character head (7-character destination,
 * "02", two-character command, "01"), the hex payload, the low byte of the sequence as two hex
 * digits, and a four-digit hex CRC over everything before it. The helpers that build the head,
 * append the CRC, finish the frame and wrap it are tested on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/frame_codec.h"

namespace {

uint16_t Crc(const std::string& s) {
    return CalcCrc16(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

std::string Bytes(const uint8_t* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }

class FrameBuild : public ::testing::Test {
protected:
    // The text starts as "unset" so that a test can see whether the builder overwrote it or
    // cleared it.
    char frame_text[FRAME_TEXT_MAX] = "unset";
};

}  // namespace

TEST(Crc16, CheckValues) {
    EXPECT_EQ(Crc("123456789"), 0x47E0);
    EXPECT_EQ(Crc(""), 0x0000);
    EXPECT_EQ(Crc("A"), 0x58A0);
    EXPECT_EQ(Crc("000000002050101"), 0x41E0);
    const uint8_t one = 'A';
    // A negative length gives 0, the same as an empty input.
    EXPECT_EQ(CalcCrc16(&one, -1), 0);
}

TEST(Crc16, EveryValueHasItsFiveLowBitsClear) {
    uint8_t buf[3];
    for (int a = 0; a < 256; ++a) {
        // Stepping b by 7 samples the two-byte space, and the third byte varies with both; lengths
        // 1 to 3 are all checked.
        for (int b = 0; b < 256; b += 7) {
            buf[0] = static_cast<uint8_t>(a);
            buf[1] = static_cast<uint8_t>(b);
            buf[2] = static_cast<uint8_t>(a ^ b);
            for (int n = 1; n <= 3; ++n) ASSERT_EQ(CalcCrc16(buf, n) & 0x1F, 0) << a << " " << b << " " << n;
        }
    }
}

TEST_F(FrameBuild, VersionRequestWithoutDestinationIsTheWorkedFrame) {
    uint8_t out[WRAPPED_FRAME_MAX + 8];
    // Filling the buffer with 0xEE shows any byte written past the frame's end.
    std::memset(out, 0xEE, sizeof out);
    // The frame has 1 LF, 13 head characters, sequence "01", 4 CRC digits and 1 CR, which makes 21
    // bytes.
    ASSERT_EQ(BuildFramedRequest("", "05", "", 1, frame_text, out), 21);
    EXPECT_EQ(Bytes(out, 21), "\n00000000205010141E0\r");
    EXPECT_STREQ(frame_text, "00000000205010141E0");
    EXPECT_EQ(out[21], 0xEE) << "no terminator behind the CR";
}

TEST_F(FrameBuild, DestinationIsUsedOnlyWithExactlySevenCharacters) {
    struct Case {
        const char* box;
        const char* sent;
    } cases[] = {
        {"1234567", "1234567"}, {"123456", "0000000"}, {"12345678", "0000000"},
        {"", "0000000"},        {"ab cd#!", "ab cd#!"},
    };
    for (const Case& c : cases) {
        uint8_t out[WRAPPED_FRAME_MAX];
        int32_t n = BuildFramedRequest(c.box, "05", "", 1, frame_text, out);
        ASSERT_EQ(n, 21) << c.box;
        EXPECT_EQ(Bytes(out + 1, 7), c.sent) << c.box;
        EXPECT_EQ(Bytes(out + 8, 6), "020501") << c.box;
        // A request has the layout of a response: its own CRC checks out.
        EXPECT_EQ(CheckResponseCrc(out, n), 0) << c.box;
    }
}

TEST_F(FrameBuild, PayloadAndSequenceLandBeforeTheCrc) {
    uint8_t out[WRAPPED_FRAME_MAX];
    // Only the low byte of the sequence 0x1C3 is sent, as "C3". The text is 13 + 8 + 2 = 23
    // characters before the CRC, plus 4 CRC digits, which gives 29 bytes with LF and CR.
    int32_t n = BuildFramedRequest("", "41", "01ABCDEF", 0x1C3, frame_text, out);
    ASSERT_EQ(n, 29);
    EXPECT_EQ(Bytes(out, 24), "\n000000002410101ABCDEFC3");
    EXPECT_EQ(CheckResponseCrc(out, n), 0);
    EXPECT_EQ(Hex4ToWord(reinterpret_cast<const char*>(out + 24)), Crc(Bytes(out + 1, 23)));
}

TEST_F(FrameBuild, LongestWritePacketFitsAndLongerIsRefused) {
    uint8_t out[WRAPPED_FRAME_MAX];
    std::string payload(514, 'A');
    // A 514-character payload gives a text of 13 + 514 + 2 + 4 = 533 characters, and with LF and
    // CR the frame is 535 bytes. One more character makes the builder refuse.
    ASSERT_EQ(BuildFramedRequest("", "41", payload.c_str(), 1, frame_text, out), 535);
    EXPECT_EQ(std::strlen(frame_text), 533u);
    EXPECT_EQ(out[534], 0x0D);

    payload.push_back('A');
    EXPECT_EQ(BuildFramedRequest("", "41", payload.c_str(), 1, frame_text, out), 0);
    // A refused frame returns 0 and leaves frame_text empty.
    EXPECT_STREQ(frame_text, "");
}

TEST(FrameParts, HeadCrcAndWrap) {
    char head[FRAME_HEAD_LEN + 1];
    BuildFrameHead(head, "7654321", "0A");
    EXPECT_STREQ(head, "7654321020A01");
    BuildFrameHead(head, nullptr, "05");
    EXPECT_STREQ(head, "0000000020501");
    // A one-character command comes out as "50" in the head.
    BuildFrameHead(head, "1234567", "5");
    EXPECT_STREQ(head, "1234567025001") << "the head keeps its 13 characters";

    char text[16] = "XY";
    // The four CRC digits are written at the given position, and the new length is returned.
    EXPECT_EQ(AppendCrcHex(text, 2, 0x41E0), 6);
    EXPECT_STREQ(text, "XY41E0");

    char req[FRAME_TEXT_MAX] = "000000002050101";
    // Cutting the text at 13 leaves only the head. FinishFrame then adds sequence "01" and the
    // CRC, which rebuilds the worked frame.
    req[13] = '\0';
    char frame[FRAME_TEXT_MAX];
    FinishFrame(frame, req, 1);
    EXPECT_STREQ(frame, "00000000205010141E0");

    uint8_t wrapped[8];
    std::memset(wrapped, 0xEE, sizeof wrapped);
    // Wrapping adds LF in front and CR behind and returns the length plus 2. The 0xEE after the CR
    // shows that no terminator was written.
    EXPECT_EQ(WrapFrame(wrapped, "ab", 2), 4);
    EXPECT_EQ(Bytes(wrapped, 5), std::string("\nab\r\xEE"));
    EXPECT_EQ(WrapFrame(wrapped, "", 0), 2);
    EXPECT_EQ(Bytes(wrapped, 2), "\n\r");
}
