// The structured result of every way a run ends, raised once per run at the
// place that writes its result text, and the progress of an upgrade.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "sequencer/run_result.h"
#include "tests/operations/ops_fixture.h"

namespace {

// Each case starts an upgrade through the file dialog, so `image` names a file in the fixture's
// drive that every call to Upgrade rewrites or removes.
class RunResultTest : public OpsTest {
protected:
    std::string image;

    void SetUp() override {
        OpsTest::SetUp();
        image = drive.file("image.enc");
    }

    // "Find Enc File" on an image of `size` bytes (none when negative), the
    // Data Size, "Firmware Upgrade".
    void Upgrade(int size, const char* data_size) {
        // The old image goes first, so a negative size leaves no file at all and the run ends on
        // the failed open, as in the "image missing" case.
        std::filesystem::remove(image);
        if (size >= 0) std::ofstream(image, std::ios::binary) << std::string(static_cast<size_t>(size), 'A');
        // Queued before BTN_FIND so that the headless file dialog answers with this path.
        headless::QueueFileChoice(image);
        DispatchCommand(&session, BTN_FIND, 0);
        headless::SetPane(EDIT_SIZE, data_size);
        DispatchCommand(&session, ID_FWUG_INPROCESS, 0);
    }
};

// Characters 14 and 15 of a write packet hold its packet number, so acknowledging exactly that
// number gets every packet accepted on its first send.
std::string AckOf(const std::string& frame) { return WriteAck(HexToInt(frame.c_str() + 14, 2)); }

TEST_F(RunResultTest, EveryWayARunEnds) {
    struct Case {
        const char* name;
        std::function<void()> act;
        RUN_RESULT result;
    };
    // The expected fields are, in order: operation, outcome, error kind, device code (-1 where no
    // error report came), packets sent, resends, pauses and bytes accepted. The loop below does
    // not compare the ninth field.
    const Case cases[] = {
        {"answered",
         [this] {
             fake_port::QueueAnswer(Answer("83", "0102"));
             DispatchCommand(&session, BTN_VERSION, 0);
         },
         {BTN_VERSION, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, -1, 1, 0, 0, 0, 0}},
        {"refused by an error report",
         [this] {
             fake_port::QueueAnswer(WriteError(0x23));
             DispatchCommand(&session, IDM_GET_SEQ_NUM, 0);
         },
         {IDM_GET_SEQ_NUM, RUN_OUTCOME::DEVICE_REFUSED, RUN_ERROR_ERROR_REPORT, 0x23, 1, 0, 0, 0, 0}},
        {"no answer",
         [this] { DispatchCommand(&session, BTN_GO, 0); },
         {BTN_GO, RUN_OUTCOME::NO_ANSWER, RUN_ERROR_NO_RESPONSE, -1, 1, 0, 0, 0, 0}},
        {"reset request, then the capture",
         [this] {
             fake_port::QueueAnswer(Answer("83"));
             fake_port::QueueAnswer(Answer("83"));
             DispatchCommand(&session, BTN_RESETCMD, 0);
         },
         {BTN_RESETCMD, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, -1, 2, 0, 0, 0, 0}},
        {"upgrade accepted",
         [this] {
             fake_port::SetResponder(AckOf);
             // 50 bytes in packets of 20 make three packets. bytes_accepted stays at 50, not 60,
             // so the count is held to the image size even though the last packet is filled out.
             Upgrade(50, "20");
         },
         {ID_FWUG_INPROCESS, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, -1, 3, 0, 0, 50, 0}},
        {"upgrade refused MAXFAIL times",
         [this] {
             // Packet 0 is acknowledged, then packet 1 gets 0x22 on every send. That gives 1 + 5
             // packets sent, 4 resends, and only packet 0's 20 bytes accepted.
             fake_port::QueueAnswer(WriteAck(0));
             fake_port::SetResponder([](const std::string&) { return WriteError(0x22); });
             Upgrade(60, "20");
         },
         {ID_FWUG_INPROCESS, RUN_OUTCOME::GAVE_UP, RUN_ERROR_MAXFAIL, 0x22, 6, 4, 0, 20, 0}},
        {"upgrade never answered",
         [this] { Upgrade(60, "20"); },
         {ID_FWUG_INPROCESS, RUN_OUTCOME::GAVE_UP, RUN_ERROR_PAUSES, -1, 15, 14, 10, 0, 0}},
        {"image missing",
         [this] { Upgrade(-1, "20"); },
         {ID_FWUG_INPROCESS, RUN_OUTCOME::IMAGE_ERROR, RUN_ERROR_IMAGE_OPEN, -1, 0, 0, 0, 0, 0}},
        {"port not opened",
         [this] {
             fake_port::SetDefaultOpenResult(false);
             DispatchCommand(&session, BTN_CAP, 0);
         },
         {BTN_CAP, RUN_OUTCOME::PORT_FAILED, RUN_ERROR_PORT_OPEN, -1, 0, 0, 0, 0, 0}},
        {"continue with nothing to continue",
         [this] { DispatchCommand(&session, IDM_CONTINUE_FWUG, 0); },
         {0, RUN_OUTCOME::STOPPED, RUN_ERROR_NO_OPERATION, -1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh() clears the session between cases, so each case's run raises its result into an
        // empty list.
        Fresh();
        c.act();
        RunToStop();
        // Exactly one result per run; a run that raised its result at two places would fail here.
        ASSERT_EQ(headless::Results().size(), 1u);
        const RUN_RESULT& r = headless::Results()[0];
        EXPECT_EQ(r.operation, c.result.operation);
        EXPECT_EQ(r.outcome, c.result.outcome);
        EXPECT_EQ(r.error_kind, c.result.error_kind);
        EXPECT_EQ(r.device_code, c.result.device_code);
        EXPECT_EQ(r.packets_sent, c.result.packets_sent);
        EXPECT_EQ(r.resends, c.result.resends);
        EXPECT_EQ(r.pauses, c.result.pauses);
        EXPECT_EQ(r.bytes_accepted, c.result.bytes_accepted);
    }
}

TEST_F(RunResultTest, AnImageChangedUnderwayIsAnImageError) {
    fake_port::SetResponder(AckOf);
    Upgrade(60, "20");
    // 22 ticks are one send-and-evaluate cycle. The change lands after packet 0 was accepted and
    // before packet 1 is read.
    headless::Tick(22);  // packet 0 accepted
    const auto started = std::filesystem::last_write_time(image);
    // Only the modification time moves, by 2 s. The size and the bytes stay the same, so the time
    // alone counts as a change.
    std::filesystem::last_write_time(image, started + std::chrono::seconds(2));
    RunToStop();
    ASSERT_EQ(headless::Results().size(), 1u);
    EXPECT_EQ(headless::Results()[0].outcome, RUN_OUTCOME::IMAGE_ERROR);
    EXPECT_EQ(headless::Results()[0].error_kind, RUN_ERROR_IMAGE_CHANGED);
    // Packet 0's 20 bytes stay counted even though the run ends as an image error.
    EXPECT_EQ(headless::Results()[0].bytes_accepted, 20);
}

TEST_F(RunResultTest, RaisedWithTheResultTextNotAtTheStopTick) {
    fake_port::QueueAnswer(Answer("83", "0102"));
    DispatchCommand(&session, BTN_VERSION, 0);
    // Five ticks cover the send and the wait. The answer is queued but not judged yet, so no
    // result exists.
    headless::Tick(5);
    EXPECT_TRUE(headless::Results().empty());
    headless::Tick(1);  // the evaluation
    EXPECT_EQ(headless::Results().size(), 1u);
    // The result arrives with the evaluation tick while the timer still runs. The stop tick after
    // it must not raise a second one.
    EXPECT_TRUE(headless::TimerRunning());
    headless::Tick(1);  // the stop tick adds nothing
    EXPECT_FALSE(headless::TimerRunning());
    EXPECT_EQ(headless::Results().size(), 1u);
}

TEST_F(RunResultTest, AContinuedUpgradeIsARunOfItsOwn) {
    fake_port::SetResponder([](const std::string& frame) {
        // Packet 1 is never answered, so the first run gives up with only packet 0's 20 bytes
        // accepted.
        return HexToInt(frame.c_str() + 14, 2) == 1 ? std::string() : AckOf(frame);
    });
    Upgrade(60, "20");
    RunToStop();
    fake_port::SetResponder(AckOf);
    // The continue sends packets 1 and 2 and counts only those two as its own packets, while
    // bytes_accepted reaches the full 60.
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    RunToStop();
    // Continued after the image was complete: nothing more to send.
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    RunToStop();

    const std::vector<RUN_RESULT>& r = headless::Results();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].outcome, RUN_OUTCOME::GAVE_UP);
    EXPECT_EQ(r[0].bytes_accepted, 20);
    EXPECT_EQ(r[1].outcome, RUN_OUTCOME::SUCCESS);
    EXPECT_EQ(r[1].packets_sent, 2);
    EXPECT_EQ(r[1].bytes_accepted, 60);
    EXPECT_EQ(r[2].outcome, RUN_OUTCOME::SUCCESS);
    EXPECT_EQ(r[2].packets_sent, 0);
    EXPECT_EQ(Recv().find("Firmware upgrade complete"), 0u);
}

TEST_F(RunResultTest, ARunTakenOverByReset3856EndsAsStopped) {
    // Two ticks in, the version request is still awaiting its answer when the reset takes over.
    DispatchCommand(&session, BTN_VERSION, 0);
    headless::Tick(2);
    DispatchCommand(&session, BTN_RESET3856, 0);
    // The replaced run's result is raised inside the dispatch of the new command, before any
    // further tick.
    ASSERT_EQ(headless::Results().size(), 1u);
    EXPECT_EQ(headless::Results()[0].operation, BTN_VERSION);
    EXPECT_EQ(headless::Results()[0].outcome, RUN_OUTCOME::STOPPED);
    EXPECT_EQ(headless::Results()[0].error_kind, RUN_ERROR_REPLACED);
    RunToStop();
    ASSERT_EQ(headless::Results().size(), 2u);
    EXPECT_EQ(headless::Results()[1].operation, BTN_RESET3856);
    // Nothing is queued on the fake port, so the reset's own run ends unanswered.
    EXPECT_EQ(headless::Results()[1].outcome, RUN_OUTCOME::NO_ANSWER);
}

TEST_F(RunResultTest, CaptureThatCannotReopenAt57600) {
    // The queued open results let the first open succeed and the second fail. With reset3856 set,
    // the capture reaches that second open, and its failure is classed as PORT_REOPEN.
    seq.reset3856 = 1;
    fake_port::QueueOpenResults({true, false});
    DispatchCommand(&session, BTN_CAP, 0);
    RunToStop();
    EXPECT_NE(Recv().find("Ln 986: Failed to Open Connection"), std::string::npos);
    ASSERT_EQ(headless::Results().size(), 1u);
    EXPECT_EQ(headless::Results()[0].outcome, RUN_OUTCOME::PORT_FAILED);
    EXPECT_EQ(headless::Results()[0].error_kind, RUN_ERROR_PORT_REOPEN);
}

TEST_F(RunResultTest, ProgressWhereThePercentageIsShownAndTheWaitCursorAroundEachOpen) {
    fake_port::SetResponder(AckOf);
    Upgrade(50, "20");
    RunToStop();
    using P = std::pair<int32_t, int32_t>;
    // One progress entry per packet: offsets 0, 20 and 40 of the 50 bytes, each shown before that
    // packet goes out.
    EXPECT_EQ(headless::Progress(), (std::vector<P>{{0, 50}, {20, 50}, {40, 50}}));
    // The port is opened once for the whole upgrade. The wait cursor count comes back to 0, so
    // every show was matched by a take-back.
    EXPECT_EQ(fake_port::OpenCount(), 1);
    EXPECT_EQ(headless::WaitCursorShown(), 0) << "shown and taken back";
}

}  // namespace
