/*
 * Tests how a received answer is taken from the port record into a RESPONSE_COPY and shown on the
 * headless host. Each fixture test arms a fresh record for 100 bytes, fills it with Feed or
 * SetResponseState, and runs IntakeResponse. It then compares the Recv and Debug pane text and the
 * copy's bytes, count and eval_len. CheckResponseCrc and ResponseHas are tested on their own at
 * their length and offset limits, including null input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sequencer/command_ids.h"
#include "sequencer/intake.h"
#include "sequencer/session.h"
#include "tests/codec/response_fixture.h"
#include "tests/support/host_headless.h"

namespace {

// Builds the expected echo line with the same BytesToPrintable call, so the tests compare pane
// text without spelling out the printable form of each byte.
std::string Echo(const std::string& bytes) {
    char out[ECHO_TEXT_MAX * 2];
    BytesToPrintable(out, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), false);
    return out;
}

class Intake : public ::testing::Test {
protected:
    // Tests call SetUp again inside their loops: each call clears the panes, replaces tty with a
    // new record armed for 100 bytes (the unique_ptr frees the old one) and points the session at
    // it.
    void SetUp() override {
        headless::Reset();
        tty = NewRecord();
        ArmResponse(tty.get(), 100);
        InitSession(&session, headless::Host());
        SessionSetPort(&session, tty.get());
    }
    std::unique_ptr<TTYINFO> tty;
    SESSION session{};
    RESPONSE_COPY copy;
};

}  // namespace

TEST_F(Intake, PaneTextsForGoodShortAndCorruptAnswers) {
    const std::string good = AnswerFrame("0A0B");
    std::string corrupt = good;
    // The frame keeps its length, so only the CRC line tells it apart from the good case.
    corrupt[16] = corrupt[16] == '0' ? '1' : '0';  // a data digit
    const std::string short20 = good.substr(0, 20);

    struct Case {
        const char* name;
        std::string bytes;
        const char* crc_line;
    } cases[] = {
        {"good", good, ""},
        {"corrupt", corrupt, "CRC Failed, 843\r\n"},
        {"short", short20, "CRC Failed, 846\r\n"},
        {"one byte", "\n", "CRC Failed, 846\r\n"},
    };
    // Recv gets the length line and then the echo. Debug puts the case's CRC line between them,
    // and that line is empty for the good answer. The copy always holds every fed byte.
    for (const Case& c : cases) {
        SetUp();
        Feed(tty.get(), c.bytes);
        IntakeResponse(&session, &copy);
        const std::string len = "len = " + std::to_string(c.bytes.size()) + "\r\n";
        const std::string echo = Echo(c.bytes) + "\r\n";
        EXPECT_EQ(headless::Pane(EDIT_RECV), len + echo) << c.name;
        EXPECT_EQ(headless::Pane(EDIT_DEBUG), len + c.crc_line + echo) << c.name;
        EXPECT_EQ(copy.count, static_cast<int32_t>(c.bytes.size())) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.bytes), copy.count), c.bytes) << c.name;
    }
}

TEST_F(Intake, EchoStopsAtTheSixtyThirdByteButTheCopyKeepsAll) {
    std::string bytes;
    // The values run from '!' to 'z' and then repeat, so every byte is printable and the echo cut
    // at 63 is easy to see.
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>('!' + i % 90));
    Feed(tty.get(), bytes);
    IntakeResponse(&session, &copy);
    EXPECT_EQ(copy.count, 100);
    EXPECT_EQ(copy.eval_len, 63);
    EXPECT_EQ(std::memcmp(copy.bytes, bytes.data(), 100), 0);
    EXPECT_EQ(headless::Pane(EDIT_RECV), "len = 100\r\n" + Echo(bytes.substr(0, 63)) + "\r\n");

    // Worst case for the echo buffer: 63 bytes of three characters each.
    SetUp();
    Feed(tty.get(), std::string(70, '\x01'));
    IntakeResponse(&session, &copy);
    EXPECT_EQ(copy.eval_len, 63);
    // 63 bytes of three characters make 189, and the trailing "\r\n" adds 2.
    EXPECT_EQ(headless::Pane(EDIT_RECV).size(), std::string("len = 70\r\n").size() + 189 + 2);
}

TEST_F(Intake, CountOutsideTheBufferIsClampedAndTheRestOfTheCopyIsZero) {
    // The 0xFF fill marks every byte taken from the record, so any zero in the copy shows where
    // the copy stopped.
    std::memset(tty->response, 0xFF, sizeof tty->response);
    struct Case {
        int32_t count;
        int32_t copied;
    } cases[] = {{25, 25}, {150, 150}, {151, 150}, {100000, 150}, {INT32_MAX, 150}, {-5, 0}, {INT32_MIN, 0}};
    for (const Case& c : cases) {
        headless::Reset();
        SetResponseState(tty.get(), c.count, false);
        IntakeResponse(&session, &copy);
        EXPECT_EQ(copy.count, c.copied) << c.count;
        EXPECT_EQ(headless::Pane(EDIT_RECV).rfind("len = " + std::to_string(c.copied) + "\r\n", 0), 0u) << c.count;
        // The check runs through index RESPONSE_MAX inclusive. Bytes below the clamped count must
        // be 0xFF and all later ones zero, so a negative count like INT32_MIN copies nothing.
        for (int i = 0; i <= RESPONSE_MAX; ++i)
            ASSERT_EQ(copy.bytes[i], i < c.copied ? 0xFF : 0) << c.count << " at " << i;
    }
}

TEST(ResponseCrc, NeverPassesWithANonZeroLastDigitAndStaysInsideItsBytes) {
    const std::string good = AnswerFrame("");
    // The good frame is 21 bytes. Putting a non-zero digit at index 19 must always fail.
    ASSERT_EQ(CheckResponseCrc(reinterpret_cast<const uint8_t*>(good.data()), 21), 0);
    for (const char* digit : {"1", "2", "8", "A", "F"}) {
        std::string bad = good;
        bad[19] = digit[0];
        EXPECT_EQ(CheckResponseCrc(reinterpret_cast<const uint8_t*>(bad.data()), 21), 1) << digit;
    }
    // Exactly n bytes on the heap, so a read past them is caught by ASan.
    for (int n = 0; n <= 6; ++n) {
        // Of 0 to 6 '0' bytes, only six pass. Shorter runs fail without any byte outside the
        // vector being read.
        std::vector<uint8_t> bytes(static_cast<size_t>(n), '0');
        EXPECT_EQ(CheckResponseCrc(bytes.data(), n), n == 6 ? 0 : 1) << n;
    }
    EXPECT_EQ(CheckResponseCrc(nullptr, 21), 1);
}

TEST(ResponseHas, FieldsInsideWhatWasReceived) {
    RESPONSE_COPY copy{};
    copy.count = 25;
    struct Case {
        int32_t offset, length;
        bool has;
    } cases[] = {{0, 25, true}, {20, 5, true}, {25, 0, true}, {20, 6, false}, {-1, 1, false},
                 {0, -1, false}, {INT32_MAX, 1, false}, {1, INT32_MAX, false}};
    // True only when offset and length are both non-negative and offset plus length stays within
    // count (25), so {25, 0} is an empty field at the end. The INT32_MAX cases check that the sum
    // does not wrap round into a pass.
    for (const Case& c : cases) EXPECT_EQ(ResponseHas(&copy, c.offset, c.length), c.has) << c.offset << "+" << c.length;
    EXPECT_FALSE(ResponseHas(nullptr, 0, 0));
}
