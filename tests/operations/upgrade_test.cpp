// The firmware upgrade: file choice, packet size, write packets with their
// filler, acknowledgements, error reports, resends, pauses, resume and the
// single test packet.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "sequencer/upgrade.h"
#include "tests/operations/ops_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Receive-pane text for an upgrade that finds nothing left to send. The next two strings are the
// default-state error line and the give-up line after too many failures.
const char kComplete[] = "Firmware upgrade complete, select the 'G' (go) cmd.\r\n";
const char kDefaultError[] = "Ln 1007: WM_TIMER: ST_Start: default (error)\r\n";
const char kMaxFail[] = "Error, failed Firmware Upgrade with failed >= MAXFAIL\r\n";

// Byte i of every test image is i*7+3 modulo 256. Because 7 is odd, no value repeats within 256
// bytes, so a packet carrying the wrong slice differs from the expected one.
uint8_t ImageByte(int i) { return static_cast<uint8_t>(i * 7 + 3); }

std::vector<uint8_t> ImageBytes(int size) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(ImageByte(i));
    return bytes;
}

// The packet number of a write packet on the line.
int PacketNumber(const std::string& frame) { return HexToInt(frame.c_str() + 14, 2); }

// The data bytes of a write packet with `chunk` data bytes.
std::vector<uint8_t> PacketData(const std::string& frame, int chunk) {
    // Data hex starts at character 16, after the LF, 13 header characters and two packet-number
    // digits, with two characters per byte.
    std::vector<uint8_t> data;
    for (int i = 0; i < chunk; ++i) data.push_back(static_cast<uint8_t>(HexToInt(frame.c_str() + 16 + 2 * i, 2)));
    return data;
}

// Acknowledges whatever packet the frame carries, so every packet is accepted on its first send.
std::string AckPacket(const std::string& frame) { return WriteAck(PacketNumber(frame)); }

class UpgradeTest : public OpsTest {
protected:
    std::string path;

    void SetUp() override {
        OpsTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own image file in the temp directory, named after the test, so tests
        // never share an image.
        path = (fs::temp_directory_path() / (std::string("tessmar_ops_") + info->name() + ".enc")).string();
    }
    void TearDown() override {
        OpsTest::TearDown();
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing when a test has already removed the
        // file.
        fs::remove(path, ec);
    }

    void WriteImage(int size) {
        std::vector<uint8_t> bytes = ImageBytes(size);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // "Find Enc File" choosing the image, the size typed, "Firmware Upgrade".
    void StartUpgrade(int size, const char* data_size) {
        // The image is written before the file choice so the dialog returns an existing file. The
        // size text is set before the upgrade command reads it.
        WriteImage(size);
        headless::QueueFileChoice(path);
        DispatchCommand(&session, BTN_FIND, 0);
        headless::SetPane(EDIT_SIZE, data_size);
        DispatchCommand(&session, ID_FWUG_INPROCESS, 0);
    }
};

// The cases show the Data Size rules. Empty or unreadable text, and anything below 20, give 20.
// Anything above 256, including a number too large for an int, gives 256. Leading spaces and
// trailing junk are ignored, so " 64x" is 64.
TEST(UpgradeRules, DataSizeText) {
    const struct {
        const char* text;
        int32_t size;
    } cases[] = {
        {"", 20},    {"10", 20},  {"1000", 256}, {"abc", 20},
        {" 64x", 64}, {"256", 256}, {"20", 20},   {"-300", 20},
        {"99999999999999999999999", 256},  // does not fit an int
    };
    for (const auto& c : cases) EXPECT_EQ(ChunkSizeFromText(c.text), c.size) << '"' << c.text << '"';
}

// The line is offset over size as a percentage with two decimals: 1280 of 2500 is 51.20 and 256 of
// 768 is 33.33. An offset past the end, 2560 of 2500, shows 102.40 and is not held at 100.
TEST(UpgradeRules, ProgressLine) {
    const struct {
        int32_t offset, size;
        const char* line;
    } cases[] = {
        {0, 2500, "0.00 %\r\n"},     {1280, 2500, "51.20 %\r\n"}, {256, 768, "33.33 %\r\n"},
        {2560, 2500, "102.40 %\r\n"}, {0, 0, "100.00 %\r\n"},    // nothing to send is complete
    };
    for (const auto& c : cases) {
        char line[48];
        FormatProgress(line, sizeof line, c.offset, c.size);
        EXPECT_STREQ(line, c.line) << c.offset << "/" << c.size;
    }
}

TEST_F(UpgradeTest, FileChoiceAndACancelledOne) {
    WriteImage(10);
    headless::QueueFileChoice(path);
    DispatchCommand(&session, BTN_FIND, 0);
    EXPECT_EQ(std::string(seq.enc_path), path);
    EXPECT_EQ(headless::Pane(EDIT_ENCFILE), path);
    EXPECT_EQ(seq.cur_cmd, BTN_FIND);

    // An empty choice stands for a cancelled dialog. enc_path is cleared while the pane keeps the
    // earlier path, so the upgrade that follows finds no file and never opens the port.
    headless::QueueFileChoice("");
    DispatchCommand(&session, BTN_FIND, 0);
    EXPECT_STREQ(seq.enc_path, "");
    EXPECT_EQ(headless::Pane(EDIT_ENCFILE), path);  // still shows the earlier choice

    DispatchCommand(&session, ID_FWUG_INPROCESS, 0);
    EXPECT_EQ(Recv(), "BTN_FIND\r\n\r\nError, failed to open the Reader.enc File, Ln 446");
    EXPECT_EQ(fake_port::OpenCount(), 0);
    EXPECT_EQ(seq.cur_cmd, ID_FWUG_INPROCESS);
}

TEST_F(UpgradeTest, FirstPacketIsExact) {
    fake_port::SetResponder(AckPacket);
    // Empty Data Size text gives packets of 20, the size of the image, so the upgrade is a single
    // packet.
    StartUpgrade(20, "");
    EXPECT_EQ(seq.chunk_size, 20);
    EXPECT_EQ(seq.file_size, 20);
    EXPECT_NE(Debug().find("Begin Firmware Upgrade: \r\n"), std::string::npos);
    RunToStop();

    std::vector<uint8_t> bytes = ImageBytes(20);
    char hex[2 * 20 + 1];
    BytesToHex(hex, bytes.data(), 20, true);
    ASSERT_EQ(fake_port::SentFrames().size(), 1u);
    EXPECT_EQ(fake_port::SentFrames()[0], Frame(std::string("0000000024101") + "00" + hex, "00"));
    // 63 characters: LF, 13 header characters, packet number "00", 40 data digits, sequence "00",
    // 4 CRC digits and CR.
    EXPECT_EQ(fake_port::SentFrames()[0].size(), 63u);
    // Progress is shown before each packet goes out, so a one-packet upgrade only ever shows 0.00
    // %.
    EXPECT_EQ(Progress(), "0.00 %\r\n");
    EXPECT_EQ(Debug(), "Sequence 0\r\n" + Echo(WriteAck(0)) + "Done! (success)\r\n");
}

TEST_F(UpgradeTest, LastPacketIsFilledWithErasedBytes) {
    fake_port::SetResponder(AckPacket);
    // 300 bytes in packets of 256 make two packets. The second holds bytes 256 to 299 and then 212
    // filler bytes of 0xFF.
    StartUpgrade(300, "256");
    RunToStop();

    const auto& frames = fake_port::SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    // Both frames have full length: 1 + 13 + 2 + 512 + 2 + 4 + 1 = 535.
    EXPECT_EQ(frames[0].size(), 535u);
    EXPECT_EQ(frames[1].size(), 535u);
    std::vector<uint8_t> image = ImageBytes(300);
    EXPECT_EQ(PacketData(frames[0], 256), std::vector<uint8_t>(image.begin(), image.begin() + 256));
    std::vector<uint8_t> last(image.begin() + 256, image.end());
    last.resize(256, 0xFF);
    EXPECT_EQ(PacketData(frames[1], 256), last);
    EXPECT_EQ(PacketNumber(frames[1]), 1);
    EXPECT_EQ(frames[1].substr(16 + 512, 2), "01");  // the sequence field repeats it

    // The offset moves by a whole packet per acknowledgement, so it ends at 512, past the 300-byte
    // image. The last progress line is 256 of 300, which is 85.33 %.
    EXPECT_EQ(seq.file_offset, 512);
    EXPECT_EQ(Progress(), "85.33 %\r\n");
    EXPECT_EQ(Debug().substr(Debug().size() - 17), "Done! (success)\r\n");

    // Requests after the upgrade carry the last packet's number.
    fake_port::QueueAnswer(Answer("83"));
    DispatchCommand(&session, BTN_VERSION, 0);
    RunToStop();
    // The version request's sequence field is "01", the number of the last write packet.
    EXPECT_EQ(fake_port::SentFrames().back(), Frame("0000000020501", "01"));
}

TEST_F(UpgradeTest, PacketNumberWrapsAfter255) {
    fake_port::SetResponder(AckPacket);
    // 257 packets of 20. Numbers run from 0 to 255 and then start again at 0.
    StartUpgrade(257 * 20, "20");
    RunToStop(20000);
    const auto& frames = fake_port::SentFrames();
    ASSERT_EQ(frames.size(), 257u);
    EXPECT_EQ(PacketNumber(frames[255]), 255);
    EXPECT_EQ(PacketNumber(frames[256]), 0);
    // The wrapped number is repeated in the sequence field, after the 40 data digits.
    EXPECT_EQ(frames[256].substr(16 + 40, 2), "00");
    EXPECT_EQ(seq.file_offset, 257 * 20);
}

TEST_F(UpgradeTest, NeverAnsweredPacketIsSent15Times) {
    fake_port::SetResponder([](const std::string&) { return std::string(); });
    StartUpgrade(40, "");
    int ticks = RunToStop();
    const auto& frames = fake_port::SentFrames();
    ASSERT_EQ(frames.size(), 15u);
    // Every send is the same frame: an unanswered packet is resent unchanged and never advanced.
    for (const std::string& f : frames) EXPECT_EQ(f, frames[0]);
    // 15 cycles of 22 ticks, 10 pauses of 12, and the stop.
    EXPECT_EQ(ticks, 15 * 22 + 10 * 12 + 1);
    EXPECT_EQ(seq.total_fail, 11);
    EXPECT_EQ(Debug(), "Sequence 0\r\nLn 1028: WM_TIMER: ST_RECV: ID_FWUG_INPROCESS ERROR\r\n");
}

TEST_F(UpgradeTest, FourFailuresThenNoAnswerPauses) {
    // Four error reports for packet 0, then silence. After 5 cycles of 22 ticks, the fifth
    // failure, an unanswered one, makes a pause (ST_WAIT) rather than a give-up.
    for (int i = 0; i < 4; ++i) fake_port::QueueAnswer(WriteError(0x07));
    fake_port::QueueAnswer("");
    fake_port::SetResponder(AckPacket);
    StartUpgrade(40, "");
    headless::Tick(5 * 22);
    EXPECT_EQ(seq.seq_state, ST_WAIT);
    EXPECT_EQ(seq.total_fail, 1);
    RunToStop();
    // After the pause the responder acknowledges, so the run finishes without the MAXFAIL line and
    // with all 40 bytes taken.
    EXPECT_EQ(fake_port::SentFrames().size(), 7u);  // 5 of packet 0, then 0 again and 1 after the pause
    EXPECT_EQ(Debug().find(kMaxFail), std::string::npos);
    EXPECT_EQ(seq.file_offset, 40);
}

TEST_F(UpgradeTest, FourUnansweredThenAFailureStops) {
    // The same five failures in the other order: four silent sends, then an error report as the
    // fifth, which gives up at once with the MAXFAIL line.
    for (int i = 0; i < 4; ++i) fake_port::QueueAnswer("");
    fake_port::QueueAnswer(WriteError(0x07));
    fake_port::SetResponder(AckPacket);
    StartUpgrade(40, "");
    RunToStop();
    EXPECT_EQ(fake_port::SentFrames().size(), 5u);
    EXPECT_EQ(Debug(), "Sequence 0\r\n" + Echo(WriteError(0x07)) + "failed\r\n" + kMaxFail);
    EXPECT_EQ(Progress(), "0.00 %\r\nfailed\r\nSector = 0\r\n");

    // fail_count stays at 5: the next upgrade's first failure stops it at once.
    fake_port::ClearSent();
    // WriteAck(7) acknowledges a number other than 0. The first send therefore fails, and with the
    // count left from the earlier run the upgrade ends after one frame.
    fake_port::QueueAnswer(WriteAck(7));
    DispatchCommand(&session, ID_FWUG_INPROCESS, 0);
    RunToStop();
    EXPECT_EQ(fake_port::SentFrames().size(), 1u);
    EXPECT_NE(Debug().find(kMaxFail), std::string::npos);
}

TEST_F(UpgradeTest, WrongAckResendsAndSequenceMismatchReportIsAccepted) {
    fake_port::QueueAnswer(WriteAck(1));       // packet 0: wrong number, failed
    fake_port::QueueAnswer(WriteError(0x26));  // packet 0 again: accepted
    std::string bad_crc = WriteAck(1);
    // Character 19 is the second CRC digit of an acknowledgement; the LF, 13 header characters,
    // two data digits and one CRC digit come before it. Setting it to '2' or '0' always changes
    // it.
    bad_crc[19] = bad_crc[19] == '0' ? '2' : '0';
    fake_port::QueueAnswer(bad_crc);  // packet 1: accepted all the same
    fake_port::SetResponder(AckPacket);
    StartUpgrade(60, "");

    // After one cycle the wrong acknowledgement has marked packet 0 as failed. After the second
    // cycle the 0x26 report is taken as success.
    headless::Tick(22);
    EXPECT_EQ(Progress(), "0.00 %\r\nfailed\r\nSector = 0\r\n");
    headless::Tick(22);
    EXPECT_EQ(Debug(), "Sequence 0\r\n" + Echo(WriteError(0x26)) + "write packet sequence mis-match\r\n(success)\r\n");
    RunToStop();

    const auto& frames = fake_port::SentFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(PacketNumber(frames[2]), 1);
    EXPECT_EQ(PacketNumber(frames[3]), 2);
    // The accepted answers bring fail_count back to 0.
    EXPECT_EQ(seq.fail_count, 0);
}

TEST_F(UpgradeTest, StoppedTransferResumesAtTheFirstPacketNotAccepted) {
    // Packets 0 and 1 are taken, then packet 2 gets five error reports, so the run gives up with
    // offset 40 kept.
    fake_port::QueueAnswer(WriteAck(0));
    fake_port::QueueAnswer(WriteAck(1));
    for (int i = 0; i < 5; ++i) fake_port::QueueAnswer(WriteError(0x02));
    StartUpgrade(100, "");
    RunToStop();
    EXPECT_NE(Debug().find(kMaxFail), std::string::npos);
    EXPECT_EQ(seq.file_offset, 40);

    fake_port::ClearSent();
    fake_port::SetResponder(AckPacket);
    // Continue starts at packet 2, offset 40. The 40 bytes already taken plus the data of the new
    // packets must equal the whole image.
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    RunToStop();
    std::vector<uint8_t> delivered(ImageBytes(40));
    for (const std::string& f : fake_port::SentFrames()) {
        std::vector<uint8_t> d = PacketData(f, 20);
        delivered.insert(delivered.end(), d.begin(), d.end());
    }
    EXPECT_EQ(PacketNumber(fake_port::SentFrames()[0]), 2);
    EXPECT_EQ(delivered, ImageBytes(100));
}

TEST_F(UpgradeTest, ContinueAfterACompleteTransfer) {
    fake_port::SetResponder(AckPacket);
    // 2500 bytes in packets of 256 make ten packets, and the offset ends at 2560.
    StartUpgrade(2500, "256");
    RunToStop();
    EXPECT_EQ(fake_port::SentFrames().size(), 10u);

    fake_port::ClearSent();
    // With the offset already past the end, continue sends nothing, shows 102.40 % and reports
    // completion.
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    RunToStop();
    EXPECT_TRUE(fake_port::SentFrames().empty());
    EXPECT_EQ(Progress(), "102.40 %\r\n");
    EXPECT_EQ(Recv(), std::string(kComplete) + kDefaultError + "Ln 1116: ST_RESET\r\n");
}

TEST_F(UpgradeTest, EmptyImageIsCompleteAtOnce) {
    // A zero-byte image has nothing to send. Progress shows 100.00 % and the run finishes without
    // a frame.
    StartUpgrade(0, "");
    RunToStop();
    EXPECT_TRUE(fake_port::SentFrames().empty());
    EXPECT_EQ(Progress(), "100.00 %\r\n");
    EXPECT_EQ(Recv(), std::string(kComplete) + kDefaultError + "Ln 1116: ST_RESET\r\n");
}

TEST_F(UpgradeTest, ImageThatChangesUnderwayStopsTheRun) {
    const struct {
        bool remove;
        std::string recv;
        std::string debug_end;
    } cases[] = {
        {true, "Error, failed to open the Reader.enc File, Ln 874\r\n", "Sequence 1\r\n"},
        {false, "Error, Read function failed\r\n", "Error, Read function failed\r\n"},
    };
    for (const auto& c : cases) {
        Fresh();
        fake_port::QueueAnswer(WriteAck(0));
        StartUpgrade(100, "");
        headless::Tick(22);  // packet 0 accepted
        // Removing the file makes the next open fail. Cutting the file to 30 bytes leaves only 10
        // of the 20 bytes packet 1 needs, and that short read is an error, not a shorter packet.
        if (c.remove)
            fs::remove(path);
        else
            fs::resize_file(path, 30);
        RunToStop();
        EXPECT_EQ(Recv(), c.recv + kDefaultError + "Ln 1116: ST_RESET\r\n");
        EXPECT_EQ(Debug().substr(Debug().size() - c.debug_end.size()), c.debug_end);
        // The accepted offset stays at packet 0's 20 bytes.
        EXPECT_EQ(seq.file_offset, 20);  // position kept
        EXPECT_EQ(fake_port::SentFrames().size(), 1u);
    }
}

TEST_F(UpgradeTest, ImageChangedInPlaceStopsTheRunUntilItIsRestored) {
    const std::string changed = "Error, the Reader.enc File has changed since the upgrade started\r\n";
    // A same-sized image of different bytes, for the case that changes content and time together.
    const std::vector<uint8_t> other(100, 0x5A);
    // Each change keeps what it does not name: the same size, or the same
    // modification time, so that each of the two is seen on its own.
    using Time = fs::file_time_type;
    const struct {
        const char* name;
        std::function<void(const std::string&, Time)> change;
    } cases[] = {
        {"same size, new bytes, new time",
         [&](const std::string& p, Time started) {
             std::fstream(p, std::ios::binary | std::ios::in | std::ios::out)
                 .write(reinterpret_cast<const char*>(other.data()), 100);
             fs::last_write_time(p, started + 2s);
         }},
        {"grown, same time",
         [](const std::string& p, Time started) {
             std::ofstream(p, std::ios::binary | std::ios::app) << "more";
             fs::last_write_time(p, started);
         }},
        {"only a new time", [](const std::string& p, Time started) { fs::last_write_time(p, started + 2s); }},
    };
    for (const auto& c : cases) {
        Fresh();
        fake_port::QueueAnswer(WriteAck(0));
        fake_port::SetResponder(AckPacket);
        StartUpgrade(100, "");
        headless::Tick(22);  // packet 0 accepted
        // started is read after packet 0 was taken. The cases set times relative to it: either 2 s
        // later or equal to it.
        const Time started = fs::last_write_time(path);
        c.change(path, started);
        RunToStop();
        EXPECT_EQ(Recv(), changed + kDefaultError + "Ln 1116: ST_RESET\r\n") << c.name;
        EXPECT_EQ(Debug().find("Done!"), std::string::npos) << c.name;
        EXPECT_EQ(fake_port::SentFrames().size(), 1u) << c.name;
        EXPECT_EQ(seq.file_offset, 20) << c.name;  // position kept

        // Continue checks against the image the upgrade started with.
        fake_port::ClearSent();
        // The image still differs from what the upgrade started with, so the continue stops again
        // without sending.
        DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
        RunToStop();
        EXPECT_EQ(Recv(), changed + kDefaultError + "Ln 1116: ST_RESET\r\n") << c.name;
        EXPECT_TRUE(fake_port::SentFrames().empty()) << c.name;

        // Put back as it was, the image is taken up where it stopped.
        WriteImage(100);
        // The same bytes plus the recorded time bring back the image the upgrade started with, and
        // continue then delivers packets 1 to 4.
        fs::last_write_time(path, started);
        DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
        RunToStop();
        std::vector<uint8_t> delivered(ImageBytes(20));
        for (const std::string& f : fake_port::SentFrames()) {
            std::vector<uint8_t> d = PacketData(f, 20);
            delivered.insert(delivered.end(), d.begin(), d.end());
        }
        EXPECT_EQ(delivered, ImageBytes(100)) << c.name;
        EXPECT_NE(Debug().find("Done! (success)"), std::string::npos) << c.name;
    }
}

TEST_F(UpgradeTest, SendOneWriteShowsTheAnswersType) {
    const struct {
        std::string answer;
        std::string debug_end;
    } cases[] = {
        {WriteAck(0), "Send One Write\r\n83\r\n"},
        {"\n010000000", "Send One Write\r\n\r\n"},   // 10 bytes: no Type received
        {"\n0100000008", "Send One Write\r\n8\r\n"},  // 11 bytes: half of it
    };
    for (const auto& c : cases) {
        Fresh();
        fake_port::SetResponder(AckPacket);
        StartUpgrade(100, "");
        // The full upgrade runs first, so the single write follows a transfer whose offset and
        // packet number are no longer 0.
        headless::Tick(22 * 2);  // two packets accepted
        RunToStop();             // the rest
        fake_port::ClearSent();
        // The responder is dropped so that each case's queued answer is the one the single packet
        // gets.
        fake_port::SetResponder(nullptr);
        fake_port::QueueAnswer(c.answer);
        // The single write goes back to packet 0 with the image's first 20 bytes and leaves both
        // the offset and the write number at 0.
        DispatchCommand(&session, IDM_SEND_ONE_WRITE, 0);
        RunToStop();
        ASSERT_EQ(fake_port::SentFrames().size(), 1u);
        EXPECT_EQ(PacketNumber(fake_port::SentFrames()[0]), 0);
        EXPECT_EQ(PacketData(fake_port::SentFrames()[0], 20), ImageBytes(20));
        // The debug pane ends with the answer's Type, characters 10 and 11 of the frame, or as
        // much of it as arrived.
        EXPECT_EQ(Debug().substr(Debug().size() - c.debug_end.size()), c.debug_end);
        EXPECT_EQ(seq.file_offset, 0);
        EXPECT_EQ(seq.write_seq, 0);
    }

    // "Continue Fw Upgrade" repeats the test packet; unanswered it is an error.
    fake_port::ClearSent();
    fake_port::QueueAnswer("");
    // Continue after a single write sends the same test packet 0 again, not the rest of the image.
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    RunToStop();
    ASSERT_EQ(fake_port::SentFrames().size(), 1u);
    EXPECT_EQ(PacketNumber(fake_port::SentFrames()[0]), 0);
    EXPECT_EQ(Debug(), "Sequence 0\r\nLn 1065: WM_TIMER ST_RECV: No Response ERROR\r\n");
}

TEST_F(UpgradeTest, SendOneWriteBeforeAnyUpgrade) {
    // With no image chosen, the file cannot be opened, and progress shows 100.00 % as it does for
    // an empty image.
    DispatchCommand(&session, IDM_SEND_ONE_WRITE, 0);
    RunToStop();
    EXPECT_EQ(Progress(), "100.00 %\r\n");
    EXPECT_EQ(Recv(), std::string("Error, failed to open the Reader.enc File, Ln 874\r\n") + kDefaultError +
                          "Ln 1116: ST_RESET\r\n");
}

TEST_F(UpgradeTest, AnotherOperationTakesOverARunningTransfer) {
    // Pressed while a packet's answer is awaited: that answer is evaluated
    // as the new operation's, which ends the run.
    fake_port::SetResponder(AckPacket);
    StartUpgrade(100, "");
    // Three ticks in, packet 0's answer is still awaited.
    headless::Tick(3);
    DispatchCommand(&session, BTN_VERSION, 0);
    // The new command uses the port that is already open, so there is still only one successful
    // open.
    EXPECT_EQ(fake_port::SuccessfulOpens(), 1);
    RunToStop();
    EXPECT_EQ(fake_port::SentFrames().size(), 1u);
    // The acknowledgement is judged as the version request's answer, so packet 0 is never counted
    // and no success line is written.
    EXPECT_EQ(seq.file_offset, 0);
    EXPECT_EQ(Debug().find("(success)"), std::string::npos);

    // Pressed during a pause: the new request goes out when the pause ends,
    // with the last packet's number as its sequence value.
    Fresh();
    // Character 10 is '4' in a write packet ("0000000024101...") and '0' in the version request
    // ("0000000020501..."), so only write packets go unanswered.
    fake_port::SetResponder([](const std::string& f) { return f[10] == '4' ? std::string() : Answer("83", "0102"); });
    StartUpgrade(100, "");
    // Five silent cycles of 22 ticks bring on the first pause.
    headless::Tick(5 * 22);
    ASSERT_EQ(seq.seq_state, ST_WAIT);
    DispatchCommand(&session, BTN_VERSION, 0);
    RunToStop();
    ASSERT_EQ(fake_port::SentFrames().size(), 6u);
    // The sixth frame is the version request, with sequence "00", packet 0's number.
    EXPECT_EQ(fake_port::SentFrames().back(), Frame("0000000020501", "00"));
}

TEST_F(UpgradeTest, CountersStayInRange) {
    // A packet size that did not come through the Data Size rule still
    // yields a packet the buffers hold.
    WriteImage(600);
    std::snprintf(seq.enc_path, ENC_PATH_MAX, "%s", path.c_str());
    seq.file_size = 600;
    // A packet size of 1000 that skipped the Data Size rule still yields 535 characters, the
    // length of a 256-byte packet.
    seq.chunk_size = 1000;
    seq.cur_cmd = ID_FWUG_INPROCESS;
    OUTGOING out;
    BuildWritePacket(&session, &out);
    EXPECT_EQ(out.count, 535);

    // The accepted offset saturates instead of wrapping negative at the
    // end of a huge image.
    headless::Reset();
    seq.chunk_size = 256;
    seq.file_size = INT32_MAX;
    // 100 bytes below INT32_MAX, adding a 256-byte packet would pass INT32_MAX, so the offset
    // stops at INT32_MAX.
    seq.file_offset = INT32_MAX - 100;
    seq.expect_seq = 3;
    // A hand-made copy of an acknowledgement of packet 3, the expected number, with the whole
    // frame as the evaluated length.
    RESPONSE_COPY copy{};
    std::string ack = WriteAck(3);
    std::memcpy(copy.bytes, ack.data(), ack.size());
    copy.count = copy.eval_len = static_cast<int32_t>(ack.size());
    seq.seq_state = ST_RESET;
    EvaluateUpgradeAnswer(&session, &copy);
    EXPECT_EQ(seq.file_offset, INT32_MAX);
    EXPECT_EQ(Debug(), "Done! (success)\r\n");
}

TEST_F(UpgradeTest, TraceMarksTheStartAndAClearedPauseCount) {
    // The trace file is filled with seven zeros first, so the checks below can tell that the run
    // appends after what was already there.
    const char* trace_file = session.store.paths.trace_file;
    fs::create_directories(fs::path(trace_file).parent_path());
    { std::ofstream(trace_file, std::ios::trunc) << "0000000"; }
    seq.log_to_file = 1;

    // Five silent sends make one pause. The responder then acknowledges, and that answer brings
    // total_fail back to 0.
    for (int i = 0; i < 5; ++i) fake_port::QueueAnswer("");  // one pause
    fake_port::SetResponder(AckPacket);
    StartUpgrade(20, "");
    RunToStop();
    EXPECT_EQ(seq.total_fail, 0);

    std::string trace = ReadFile(trace_file);
    // The trace still begins with the seven zeros, followed directly by the start marker.
    EXPECT_EQ(trace.rfind("0000000Start", 0), 0u);
    EXPECT_NE(trace.find("Ln 1054: ST_WAIT\n"), std::string::npos);
    EXPECT_NE(trace.find("ST_RECV\nClear total_fail\n"), std::string::npos);
}

}  // namespace
