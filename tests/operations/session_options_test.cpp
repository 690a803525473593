// What a session does beyond the window when its front end asks: fast
// timing, strict answers, the image in memory with a resume point, and the
// traffic hook. Each option off is the window's behaviour (the other tests).
#include <string>
#include <vector>

#include "sequencer/capture.h"
#include "sequencer/upgrade.h"
#include "tests/operations/ops_fixture.h"

namespace {

// Characters 14 and 15 carry two hex digits. In a write packet they are its number; in an
// acknowledgement they are the number it acknowledges.
int PacketNumber(const std::string& frame) { return HexToInt(frame.c_str() + 14, 2); }

// Byte i is i*7+3 modulo 256. Since 7 is odd, no value repeats within 256 positions, so data taken
// from a wrong offset shows up.
std::vector<uint8_t> ImageBytes(int size) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
    return bytes;
}

// Corrupts an answer's CRC (the digit before the CR).
std::string WithBadCrc(std::string answer) {
    // The character before the final CR is the last CRC hex digit. A '0' becomes '1' and anything
    // else becomes '0', so the digit always changes and the CRC no longer matches.
    char& digit = answer[answer.size() - 2];
    digit = digit == '0' ? '1' : '0';
    return answer;
}

class SessionOptionsTest : public OpsTest {
protected:
    // 100 bytes in packets of 20 make five packets, numbered 0 to 4 in the expected lists below.
    std::vector<uint8_t> image = ImageBytes(100);

    // The upgrade of the image in memory in packets of 20, answered by `answer`
    // (the frame and how often its packet number was sent before).
    void Upgrade(std::function<std::string(const std::string&, int)> answer) {
        // The image is taken from memory. enc_path points at a file that does not exist, so a
        // successful run shows that the path is never read.
        session.options.image = image.data();
        session.options.image_size = static_cast<int32_t>(image.size());
        std::snprintf(seq.enc_path, ENC_PATH_MAX, "%s", "/nonexistent/never-read.enc");
        // `sends` is captured by value into a mutable lambda, so the counts live in the responder
        // the fake port holds and start empty on each call. The second argument to `answer` is the
        // number of earlier sends of that packet, 0 on a first send.
        std::map<int, int> sends;
        fake_port::SetResponder([answer, sends](const std::string& frame) mutable {
            int n = PacketNumber(frame);
            return answer(frame, sends[n]++);
        });
        headless::SetPane(EDIT_SIZE, "20");
        DispatchCommand(&session, ID_FWUG_INPROCESS, 0);
        RunToStop();
    }

    std::vector<int> PacketsSent() {
        std::vector<int> numbers;
        // Every frame these upgrades send is a write packet, so this is the order of packet
        // numbers on the line, resends included.
        for (const std::string& f : fake_port::SentFrames()) numbers.push_back(PacketNumber(f));
        return numbers;
    }

    const RUN_RESULT& Result() {
        // Each case runs one operation, so exactly one result is expected and the last one is
        // returned.
        EXPECT_EQ(headless::Results().size(), 1u);
        return headless::Results().back();
    }
};

}  // namespace

TEST_F(SessionOptionsTest, FastTimingEndsAWaitAtTheCompleteFrameButNotAfterAReset) {
    // min_ticks and max_ticks bound the count RunToStop returns, which includes the stop tick.
    struct Case {
        int id;
        bool fast;
        int32_t wait_min;
        bool answered;
        int min_ticks, max_ticks;
    } cases[] = {
        {BTN_VERSION, false, 0, true, 6, 7},  // the window's 4 ticks of waiting
        {BTN_VERSION, true, 0, true, 2, 3},
        {BTN_VERSION, true, 40, true, 2, 3},  // a longer bound costs an answered request nothing
        {BTN_VERSION, true, 40, false, 42, 43},
        // The reset request's wait is the device's time to restart.
        {BTN_RESETCMD, true, 40, true, RESET_REQUEST_WAIT_TICKS, RESET_REQUEST_WAIT_TICKS + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << (c.fast ? " fast" : " exact") << " min " << c.wait_min
                                        << (c.answered ? " answered" : " silent"));
        Fresh();
        fake_port::Reset();
        // With wait_ticks_min at 40, a silent device holds the run for 42 or 43 ticks, while an
        // answered request under fast timing still ends in 2 or 3.
        session.options.fast_timing = c.fast;
        session.options.wait_ticks_min = c.wait_min;
        const bool answered = c.answered;
        // An empty string means no answer, which the NO_ANSWER outcome expected below matches.
        fake_port::SetResponder([answered](const std::string&) { return answered ? Answer("83") : std::string(); });
        DispatchCommand(&session, c.id, 0);
        int ticks = RunToStop();
        EXPECT_GE(ticks, c.min_ticks);
        EXPECT_LE(ticks, c.max_ticks);
        EXPECT_EQ(Result().outcome, c.answered ? RUN_OUTCOME::SUCCESS : RUN_OUTCOME::NO_ANSWER);
    }
}

TEST_F(SessionOptionsTest, StrictAnswersTrustOnlySoundFramesAndTake0x26OnlyForAPacketSentBefore) {
    // Per case: whether strict answers are on, the answer rule, the packet numbers expected on the
    // line, the outcome, the error kind, and how many 0x26 reports were taken as acceptance.
    struct Case {
        const char* name;
        bool strict;
        std::function<std::string(const std::string&, int)> answer;
        std::vector<int> packets;
        RUN_OUTCOME outcome;
        int32_t error_kind;
        int32_t mismatch_accepted;
    } cases[] = {
        {"bad CRC on packet 2, strict: sent again", true,
         [](const std::string& f, int before) {
             // Only the first send of packet 2 gets the corrupted acknowledgement. Strict mode
             // sends packet 2 again; the window's rule takes the answer, so each packet goes out
             // once.
             return PacketNumber(f) == 2 && before == 0 ? WithBadCrc(WriteAck(2)) : WriteAck(PacketNumber(f));
         },
         {0, 1, 2, 2, 3, 4}, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, 0},
        {"bad CRC on packet 2, the window's rule: taken", false,
         [](const std::string& f, int before) {
             return PacketNumber(f) == 2 && before == 0 ? WithBadCrc(WriteAck(2)) : WriteAck(PacketNumber(f));
         },
         {0, 1, 2, 3, 4}, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, 0},
        {"no hex in the answer, strict: sent again", true,
         [](const std::string& f, int before) {
             // The sequence field "Z1" is not hex, so the frame has a matching CRC but cannot be
             // read. Strict mode sends packet 1 again.
             return PacketNumber(f) == 1 && before == 0 ? Frame("010000000830101", "Z1") : WriteAck(PacketNumber(f));
         },
         {0, 1, 1, 2, 3, 4}, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, 0},
        {"0x26 to a resend: the acknowledgement was lost", true,
         [](const std::string& f, int before) {
             if (PacketNumber(f) != 3) return WriteAck(PacketNumber(f));
             // Packet 3's first send goes unanswered, so the second send is a resend. A 0x26
             // report to it is taken as the lost acknowledgement: packets 0,1,2,3,3,4 and one
             // mismatch accepted.
             return before == 0 ? std::string() : WriteError(0x26);
         },
         {0, 1, 2, 3, 3, 4}, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, 1},
        {"0x26 to a first send: out of step", true,
         [](const std::string& f, int) { return PacketNumber(f) == 3 ? WriteError(0x26) : WriteAck(PacketNumber(f)); },
         {0, 1, 2, 3}, RUN_OUTCOME::DEVICE_REFUSED, RUN_ERROR_OUT_OF_STEP, 0},
        {"0x26 to a first send, the window's rule: taken", false,
         [](const std::string& f, int) { return PacketNumber(f) == 3 ? WriteError(0x26) : WriteAck(PacketNumber(f)); },
         {0, 1, 2, 3, 4}, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        fake_port::Reset();
        // With strict answers on, 0x26 to a first send ends the run as out of step at packet 3.
        // With them off, the same report counts as success and packet 4 follows.
        session.options.strict_answers = c.strict;
        Upgrade(c.answer);
        EXPECT_EQ(PacketsSent(), c.packets);
        EXPECT_EQ(Result().outcome, c.outcome);
        EXPECT_EQ(Result().error_kind, c.error_kind);
        // mismatch_accepted is 1 only in the resend case. A 0x26 report taken under the window's
        // rule does not add to it.
        EXPECT_EQ(Result().mismatch_accepted, c.mismatch_accepted);
    }
}

TEST_F(SessionOptionsTest, ResumePointGoesOnWithItsNumberAndTakes0x26ForItsFirstSend) {
    // The resume point starts at byte 40 with packet number 7, so only 60 bytes remain: packets 7,
    // 8 and 9.
    session.options.strict_answers = true;
    session.options.resume = true;
    session.options.resume_offset = 40;
    session.options.resume_seq = 7;
    // Under strict answers, 0x26 to a first send would be out of step. At the resume point it is
    // taken as already stored and counted once in mismatch_accepted.
    Upgrade([](const std::string& f, int) {
        // The device stored packet 7 before the interruption.
        return PacketNumber(f) == 7 ? WriteError(0x26) : WriteAck(PacketNumber(f));
    });
    EXPECT_EQ(PacketsSent(), (std::vector<int>{7, 8, 9}));
    const std::string& first = fake_port::SentFrames().front();
    char data[4];
    ByteToHex(data, image[40]);
    // Characters 16 and 17 hold the first data byte, which must be image[40], not image[0].
    EXPECT_EQ(first.substr(16, 2), data) << "the packet at the resume point carries the image from there";
    EXPECT_EQ(Result().outcome, RUN_OUTCOME::SUCCESS);
    // bytes_accepted counts the whole image, including the 40 bytes before the resume point.
    EXPECT_EQ(Result().bytes_accepted, 100);
    EXPECT_EQ(Result().mismatch_accepted, 1);
}

TEST_F(SessionOptionsTest, TrafficHookSeesEveryFrameSentAndAnswerTaken) {
    // Each traffic entry pairs a direction flag with the frame: 1 for a frame sent, 0 for an
    // answer taken.
    headless::TrackTraffic(true);
    fake_port::SetResponder([](const std::string&) { return Answer("83", "0102"); });
    DispatchCommand(&session, BTN_VERSION, 0);
    RunToStop();
    const auto& traffic = headless::Traffic();
    // One request and its one answer give exactly two entries.
    ASSERT_EQ(traffic.size(), 2u);
    EXPECT_EQ(traffic[0], std::make_pair(1, fake_port::SentFrames().front()));
    EXPECT_EQ(traffic[1], std::make_pair(0, Answer("83", "0102")));
}

// Two frames in the buffer: a late answer of an earlier send lands ahead of
// the answer of the packet's send in the re-armed buffer. The last frame is
// judged, and an acknowledgement of the packet before is passed over.
TEST_F(SessionOptionsTest, StrictAnswersJudgeTheLastFrameOfTheBuffer) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&, int)> answer;
        std::vector<int> packets;
    } cases[] = {
        {"the late acknowledgement of the first send ahead of the resend's",
         [](const std::string& f, int before) {
             // Packet 2's first send is silent. The resend's buffer then holds two
             // acknowledgements of 2, the late one first, and only the last is judged.
             if (PacketNumber(f) != 2) return WriteAck(PacketNumber(f));
             return before == 0 ? std::string() : WriteAck(2) + WriteAck(2);
         },
         {0, 1, 2, 2, 3, 4}},
        {"the acknowledgement of the packet before ahead of this one's",
         [](const std::string& f, int) {
             int n = PacketNumber(f);
             // Packet 3's answer arrives behind a leftover acknowledgement of packet 2. Judging
             // the last frame finds the acknowledgement of 3, so no resend follows.
             return n == 3 ? WriteAck(2) + WriteAck(3) : WriteAck(n);
         },
         {0, 1, 2, 3, 4}},
        {"only the acknowledgement of the packet before: no answer yet, sent again",
         [](const std::string& f, int before) {
             int n = PacketNumber(f);
             // The only frame acknowledges packet 2 and is passed over. With no answer for packet
             // 3 yet, the packet is sent again, and the resend gets its acknowledgement.
             return n == 3 && before == 0 ? WriteAck(2) : WriteAck(n);
         },
         {0, 1, 2, 3, 3, 4}},
    };
    // Each case runs under both exact and fast timing and expects the same packets in both.
    for (bool fast : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", exact"));
            Fresh();
            fake_port::Reset();
            session.options.strict_answers = true;
            session.options.fast_timing = fast;
            Upgrade(c.answer);
            EXPECT_EQ(PacketsSent(), c.packets);
            EXPECT_EQ(Result().outcome, RUN_OUTCOME::SUCCESS);
            // None of these answers is a 0x26 report, so no mismatch is counted.
            EXPECT_EQ(Result().mismatch_accepted, 0);
        }
    }
}
