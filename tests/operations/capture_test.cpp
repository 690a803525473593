// Capture, the reset request with the capture after it, the raw reset at
// 38400 bit/s with the capture at 57600, and Go.
#include <vector>

#include "sequencer/capture.h"
#include "tests/operations/ops_fixture.h"

namespace {

// The exact framed capture and reset requests, compared against what fake_port records as sent.
const std::string kCaptureFrame = Frame("0000000024001");
const std::string kResetFrame = Frame("0000000022101");

std::string RawReset() {
    // RAW_RESET_BYTES is a byte table; it is taken as RAW_RESET_LEN characters so it can be
    // compared with the raw sent text.
    return std::string(reinterpret_cast<const char*>(RAW_RESET_BYTES), RAW_RESET_LEN);
}

TEST_F(OpsTest, CaptureShowsItsLineAndTheCapturedLines) {
    // A rate other than the ones the raw reset uses, so the final check shows the capture left it
    // alone.
    tty->baud_rate = 19200;
    const std::string answer = "\n85garbage\r";  // anything at all counts
    fake_port::QueueAnswer(answer);
    DispatchCommand(&session, BTN_CAP, 0);
    RunToStop();
    ASSERT_EQ(fake_port::SentFrames(), std::vector<std::string>{kCaptureFrame});
    // The Debug pane gets the start line, the length and CRC report, the part of the echo from its
    // 11th character on, and the captured line. The Recv pane gets the full echo.
    EXPECT_EQ(Debug(), "Ln 992: WM_TIMER: ST_Start: BTN_CAP: \r\n" + std::string("len = 11\r\nCRC Failed, 846\r\n") +
                           Echo(answer).substr(10) + "Ln 1404: Captured\r\n");
    EXPECT_EQ(Recv(), Echo(answer) + "Ln 1403: Captured\r\n" + "Ln 1116: ST_RESET\r\n");
    // No raw reset before it: the rate stays.
    EXPECT_EQ(fake_port::OpenBaudRates(), std::vector<uint32_t>{19200});
}

TEST_F(OpsTest, ResetRequestHandsOverToTheCaptureAfter200Ticks) {
    // Both fields are nonzero beforehand: dispatching clears reset3856 and the send clears
    // total_fail. Two answers are queued, one for the reset request and one for the capture that
    // follows it.
    seq.total_fail = 3;
    seq.reset3856 = 1;
    fake_port::QueueAnswer(Answer("83"));
    fake_port::QueueAnswer(Answer("83"));
    DispatchCommand(&session, BTN_RESETCMD, 0);
    EXPECT_EQ(seq.reset3856, 0);

    headless::Tick(1);
    EXPECT_EQ(fake_port::SentFrames(), std::vector<std::string>{kResetFrame});
    EXPECT_EQ(seq.cur_cmd, ID_RESET_RSVP);
    EXPECT_EQ(seq.total_fail, 0);

    // During the 200-tick countdown the state stays ST_RECV; the next tick evaluates the answer
    // and switches cur_cmd to BTN_CAP without sending yet.
    headless::Tick(200);  // the countdown
    EXPECT_EQ(seq.seq_state, ST_RECV);
    headless::Tick(1);  // evaluated as ID_RESET_RSVP
    EXPECT_NE(Debug().find("Ln 1409: Reset Rsvp\r\n"), std::string::npos);
    EXPECT_NE(Recv().find("Ln 1408: Reset Rsvp\r\n"), std::string::npos);
    EXPECT_EQ(seq.cur_cmd, BTN_CAP);
    EXPECT_EQ(fake_port::SentFrames().size(), 1u);

    headless::Tick(1);  // the capture, on the same open port
    EXPECT_EQ(fake_port::SentFrames(), (std::vector<std::string>{kResetFrame, kCaptureFrame}));
    RunToStop();
    EXPECT_EQ(Debug().find("Reset Rsvp"), std::string::npos);  // wiped by the capture's start
    EXPECT_EQ(Debug().rfind("Ln 992: WM_TIMER: ST_Start: BTN_CAP: \r\n", 0), 0u);
    EXPECT_NE(Debug().find("Ln 1404: Captured\r\n"), std::string::npos);
    // One successful open in all: the capture reuses the port the reset request opened.
    EXPECT_EQ(fake_port::SuccessfulOpens(), 1);
}

TEST_F(OpsTest, UnansweredResetRequestCapturesNothing) {
    fake_port::QueueAnswer("");
    DispatchCommand(&session, BTN_RESETCMD, 0);
    int ticks = RunToStop();
    // 203 ticks in all; the empty answer means no capture frame follows the reset request.
    EXPECT_EQ(ticks, 1 + 200 + 1 + 1);  // send, countdown, evaluation, stop
    EXPECT_EQ(fake_port::SentFrames().size(), 1u);
    EXPECT_EQ(Debug(), "Ln 1065: WM_TIMER ST_RECV: No Response ERROR\r\n");
}

TEST_F(OpsTest, RawResetAt38400ThenCaptureAt57600) {
    tty->baud_rate = 9600;
    // The raw reset opens the port at 38400 whatever baud_rate held.
    DispatchCommand(&session, BTN_RESET3856, 0);
    EXPECT_EQ(fake_port::OpenBaudRates(), std::vector<uint32_t>{38400});

    headless::Tick(1);
    EXPECT_EQ(fake_port::SentText(), RawReset());  // no LF, no CR, nothing framed
    EXPECT_EQ(seq.cur_cmd, BTN_CAP);
    // The delivered byte is then evaluated as a capture's answer on the 3rd tick after the send.
    fake_port::Deliver("\x55");
    headless::Tick(2);
    EXPECT_EQ(seq.seq_state, ST_RECV);
    headless::Tick(1);  // the 3rd tick after the send: evaluated as a capture
    EXPECT_NE(Recv().find("Ln 1403: Captured\r\n"), std::string::npos);
    RunToStop();
    EXPECT_EQ(tty->baud_rate, 38400u);
    // The raw reset leaves the rate at 38400 and sets reset3856, which makes the next capture
    // reopen the port.
    EXPECT_EQ(seq.reset3856, 1);

    // "Capture": opened at 38400, then closed, 57600 and opened again in the
    // first tick, before the request goes out.
    fake_port::ClearSent();
    fake_port::QueueAnswer(Answer("83"));
    DispatchCommand(&session, BTN_CAP, 0);
    headless::Tick(1);
    EXPECT_EQ(fake_port::OpenBaudRates(), (std::vector<uint32_t>{38400, 38400, 57600}));
    EXPECT_EQ(fake_port::SentFrames(), std::vector<std::string>{kCaptureFrame});
    EXPECT_EQ(seq.reset3856, 0);
    RunToStop();
    EXPECT_NE(Debug().find("Ln 1404: Captured\r\n"), std::string::npos);
    EXPECT_EQ(tty->baud_rate, 57600u);
}

TEST_F(OpsTest, FailedReopenAt57600ThenTheNextCaptureOpensAt57600) {
    seq.reset3856 = 1;
    // The first open succeeds and the reopen at 57600 fails, so nothing is sent and the run ends
    // without a response; reset3856 is cleared anyway.
    fake_port::QueueOpenResults({true, false});
    DispatchCommand(&session, BTN_CAP, 0);
    RunToStop();
    EXPECT_EQ(fake_port::SentFrames().size(), 0u);  // the port was closed
    EXPECT_EQ(Recv(), "\r\nLn 986: Failed to Open Connection" "Ln 1116: ST_RESET\r\n");
    EXPECT_EQ(Debug(), "Ln 992: WM_TIMER: ST_Start: BTN_CAP: \r\n"
                       "Ln 1065: WM_TIMER ST_RECV: No Response ERROR\r\n");
    EXPECT_EQ(seq.reset3856, 0);

    fake_port::QueueAnswer(Answer("83"));
    DispatchCommand(&session, BTN_CAP, 0);
    RunToStop();
    // The second capture opens straight at 57600, with no stop at 38400 first.
    EXPECT_EQ(fake_port::OpenBaudRates(), (std::vector<uint32_t>{9600, 57600, 57600}));
    EXPECT_EQ(fake_port::SentFrames(), std::vector<std::string>{kCaptureFrame});
}

TEST_F(OpsTest, ResetRequestAfterRawResetStaysAt38400) {
    DispatchCommand(&session, BTN_RESET3856, 0);
    RunToStop();  // unanswered
    fake_port::ClearSent();
    fake_port::QueueAnswer(Answer("83"));
    fake_port::QueueAnswer(Answer("83"));
    DispatchCommand(&session, BTN_RESETCMD, 0);
    RunToStop();
    EXPECT_EQ(fake_port::SentFrames(), (std::vector<std::string>{kResetFrame, kCaptureFrame}));
    // A reset request after a raw reset keeps 38400 for both its frame and the capture after it.
    EXPECT_EQ(fake_port::OpenBaudRates(), (std::vector<uint32_t>{38400, 38400}));
}

TEST_F(OpsTest, RawResetDuringARunStartsAFreshOne) {
    fake_port::QueueAnswer("");
    DispatchCommand(&session, BTN_VERSION, 0);
    headless::Tick(2);
    DispatchCommand(&session, BTN_RESET3856, 0);
    // A raw reset in the middle of a version run closes the port once and opens it again, making
    // two successful opens.
    EXPECT_EQ(fake_port::CloseCount(), 1);
    EXPECT_EQ(fake_port::SuccessfulOpens(), 2);
    headless::Tick(1);
    // The raw bytes are checked at the very end of everything sent, after the version frame.
    EXPECT_EQ(fake_port::SentText().substr(fake_port::SentText().size() - RAW_RESET_LEN), RawReset());
}

}  // namespace
