/*
 * Tests how a port record collects a device's answer byte by byte. ArmResponse sets the expected
 * length and starts a new response. Feed passes bytes in, and ResponseCount and ResponseComplete
 * report what was kept. It also covers the hand-over between threads, where ViewResponse takes a
 * snapshot of the current arm and CollectResponseByteAs stores a byte against that snapshot.
 * Finally it checks the starting values of a new record.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/codec/response_fixture.h"

namespace {

// Byte i has the value i, so any two positions below 256 hold different bytes, and a misplaced
// byte shows up in the comparison.
std::string Stream(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
    return s;
}

}  // namespace

TEST(CollectionRule, CountsAndCompletion) {
    struct Case {
        const char* name;
        bool armed;
        int32_t expected;
        int sent;
        int32_t kept;
        bool complete;
    } cases[] = {
        {"short answer", true, 100, 30, 30, false},
        {"long answer keeps its first 100", true, 100, 120, 100, true},
        {"exactly expected", true, 100, 100, 100, true},
        {"fresh record completes at once", false, 0, 12, 1, true},
        {"non-positive expected", true, -3, 5, 1, true},
        {"expected beyond the buffer", true, 200, 160, RESPONSE_MAX, false},
    };
    for (const Case& c : cases) {
        auto tty = NewRecord();
        if (c.armed) ArmResponse(tty.get(), c.expected);
        const std::string sent = Stream(c.sent);
        Feed(tty.get(), sent);
        EXPECT_EQ(ResponseCount(tty.get()), c.kept) << c.name;
        EXPECT_EQ(ResponseComplete(tty.get()), c.complete) << c.name;
        // The kept bytes must be the first bytes sent, in order.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(tty->response), c.kept), sent.substr(0, c.kept)) << c.name;
    }
}

TEST(CollectionRule, CompleteDropsUntilReArmedThenStartsAfresh) {
    auto tty = NewRecord();
    ArmResponse(tty.get(), 3);
    Feed(tty.get(), "abcdef");
    EXPECT_EQ(ResponseCount(tty.get()), 3);
    // A complete response drops further bytes until it is armed again.
    Feed(tty.get(), "late");
    EXPECT_EQ(ResponseCount(tty.get()), 3);

    ArmResponse(tty.get(), 100);
    EXPECT_FALSE(ResponseComplete(tty.get()));
    EXPECT_EQ(tty->response_expected.load(), 100);
    Feed(tty.get(), "XY");
    EXPECT_EQ(ResponseCount(tty.get()), 2);
    // Re-arming resets the count and completion but not the buffer, so the old 'c' still sits at
    // index 2 behind the new "XY".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tty->response), 3), "XYc");
}

// A count at or past the expected length is complete, also when the buffer
// is full and the byte that finds it so is dropped.
TEST(CollectionRule, FullBufferCompletesOnceTheExpectedLengthIsLowered) {
    auto tty = NewRecord();
    ArmResponse(tty.get(), 200);
    Feed(tty.get(), Stream(RESPONSE_MAX));
    EXPECT_FALSE(ResponseComplete(tty.get()));
    // Writing response_expected directly, rather than through ArmResponse, lowers the length
    // without resetting the count.
    tty->response_expected.store(40);
    Feed(tty.get(), "z");
    EXPECT_EQ(ResponseCount(tty.get()), RESPONSE_MAX);
    EXPECT_TRUE(ResponseComplete(tty.get()));
}

// The receive thread takes its view of the hand-over when a byte arrives and
// publishes the byte against it; the window thread can re-arm at any point
// around that. Only a byte viewed under the new arm may enter the new
// response, and the new response then fills from index 0 and completes at
// exactly its expected length, whatever the old one was.
TEST(Handover, AByteHeldAcrossAReArmNeverEntersTheNewResponse) {
    struct Old {
        const char* name;
        bool armed;
        int32_t expected;
        int sent;
    } olds[] = {
        {"open answer abandoned", true, 200, 10},
        {"answer complete", true, 5, 8},
        {"buffer full", true, 200, RESPONSE_MAX + 3},
        {"fresh record", false, 0, 0},
    };
    enum Where { kBeforeView, kBetween, kAfterPublication };
    for (const Old& old : olds) {
        for (Where where : {kBeforeView, kBetween, kAfterPublication}) {
            for (int32_t expected : {1, 30}) {
                SCOPED_TRACE(std::string(old.name) + ", re-arm " +
                             (where == kBeforeView ? "before the view" : where == kBetween ? "between" : "after") +
                             ", expected " + std::to_string(expected));
                auto tty = NewRecord();
                if (old.armed) ArmResponse(tty.get(), old.expected);
                Feed(tty.get(), std::string(static_cast<size_t>(old.sent), 'o'));

                if (where == kBeforeView) ArmResponse(tty.get(), expected);
                // The snapshot is taken before the byte is stored, as the receive thread does; the
                // re-arm may land before it, between the two steps, or after both.
                const RESPONSE_VIEW seen = ViewResponse(tty.get());
                if (where == kBetween) ArmResponse(tty.get(), expected);
                // If the arm has changed since the snapshot, the byte must not enter the new
                // response.
                CollectResponseByteAs(tty.get(), seen, 'X');
                if (where == kAfterPublication) ArmResponse(tty.get(), expected);

                const std::string fresh = Stream(40);
                Feed(tty.get(), fresh);
                // Only a re-arm before the snapshot lets 'X' be the new response's first byte. For
                // example, with expected 1, the kBeforeView case holds "X", while the other two
                // cases hold the first fresh byte, 0x00.
                const std::string want = ((where == kBeforeView ? "X" : "") + fresh).substr(0, static_cast<size_t>(expected));
                EXPECT_EQ(ResponseCount(tty.get()), expected);
                EXPECT_TRUE(ResponseComplete(tty.get()));
                EXPECT_EQ(std::string(reinterpret_cast<char*>(tty->response), want.size()), want);
            }
        }
    }
}

TEST(PortRecord, InitialValues) {
    auto tty = NewRecord();
    EXPECT_EQ(tty->port_number, 1);
    EXPECT_EQ(tty->baud_rate, 9600u);
    EXPECT_EQ(tty->byte_size, 8);
    // ORing the fields together checks that each one is zero in a single assertion.
    EXPECT_EQ(tty->parity | tty->stop_bits | tty->flow_ctrl, 0);
    EXPECT_EQ(tty->connected.load(), 0);
    EXPECT_EQ(tty->local_echo | tty->new_line | tty->auto_wrap, 0);
    EXPECT_EQ(tty->use_cn_receive, 1);
    EXPECT_EQ(tty->display_errors, 1);
    EXPECT_EQ(ResponseCount(tty.get()) | tty->response_expected.load(), 0);
    EXPECT_FALSE(ResponseComplete(tty.get()));
    const LOG_FONT& f = tty->log_font;
    EXPECT_EQ(f.lfHeight, 12);
    EXPECT_EQ(f.lfWidth | f.lfEscapement | f.lfOrientation | f.lfWeight, 0);
    EXPECT_EQ(f.lfItalic | f.lfUnderline | f.lfStrikeOut | f.lfOutPrecision | f.lfClipPrecision | f.lfQuality, 0);
    EXPECT_EQ(f.lfCharSet, 255);
    EXPECT_EQ(f.lfPitchAndFamily, 0x31);
    EXPECT_STREQ(f.lfFaceName, "FixedSys");
    EXPECT_EQ(tty->text_color, 0u);
}
