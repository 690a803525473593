/*
 * Tests the resume point kept for an interrupted upgrade. ResumeStatePath chooses one file per
 * port inside a state folder, and SaveResumeState writes that file. LoadResumeState reads it back
 * as NONE, LOADED or UNUSABLE, and ClearResumeState deletes it. PlanResume then turns the loaded
 * state plus the current image's digest, size and Data Size into a decision and a message. The
 * tests check the whole cycle, many kinds of corrupt files, and when a saved point may be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/resume_state.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kSha(64, 'c');
const std::string kOtherSha(64, 'd');

// Builds a consistent state in which write_seq is the number of packets already sent, taken modulo
// 256. For example, Point(1024) covers 4 packets and gets write_seq 4.
RESUME_STATE Point(int32_t offset, int32_t data_size = 256) {
    RESUME_STATE s;
    s.port = "/dev/ttyUSB0";
    s.image_sha256 = kSha;
    s.image_path = "fw.enc";
    s.data_size = data_size;
    s.offset = offset;
    s.write_seq = (offset / data_size) % 256;
    return s;
}

}  // namespace

TEST(ResumeState, FileNamePerPortSafeEverywhere) {
    struct Case {
        const char* port;
        const char* file;
    };
    // Slashes inside the port name become underscores and the leading one is dropped. The Windows
    // device prefix is removed, so "\\.\COM3" and "COM3" share one file. A name with nothing
    // usable left, such as "../..", falls back to "resume-port".
    const Case cases[] = {
        {"/dev/ttyUSB0", "resume-dev_ttyUSB0.json"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00", "resume-dev_serial_by-id_usb-FTDI_FT232R-if00.json"},
        {"\\\\.\\COM3", "resume-COM3.json"},
        {"COM3", "resume-COM3.json"},
        {"../..", "resume-port.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::path(ResumeStatePath("state", c.port)).filename().string(), c.file) << c.port;
    // The file sits directly in the folder that was passed in.
    EXPECT_EQ(std::filesystem::path(ResumeStatePath("state", "COM3")).parent_path().string(), "state");
}

TEST(ResumeState, SavedLoadedCleared) {
    TempFolder tmp;
    // The folder does not exist yet: the first save makes it.
    const std::string path = ResumeStatePath((tmp.path() / "state" / "tessmar").string(), "/dev/ttyUSB0");
    RESUME_STATE loaded;
    std::string message;
    // Before anything has been saved, loading finds no file and reports NONE rather than UNUSABLE.
    EXPECT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::NONE);

    // The offset is 512 × 256 + 768 = 131840 bytes, which is 515 packets of 256 bytes.
    ASSERT_TRUE(SaveResumeState(path, Point(512 * 256 + 768), &message)) << message;
    ASSERT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::LOADED) << message;
    EXPECT_EQ(loaded.image_sha256, kSha);
    EXPECT_EQ(loaded.image_path, "fw.enc");
    EXPECT_EQ(loaded.data_size, 256);
    EXPECT_EQ(loaded.offset, 512 * 256 + 768);
    EXPECT_EQ(loaded.write_seq, 3);  // 515 packets: the numbers went round twice

    // Replaced whole, nothing left beside it.
    ASSERT_TRUE(SaveResumeState(path, Point(1024), &message)) << message;
    ASSERT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::LOADED);
    EXPECT_EQ(loaded.offset, 1024);
    int files = 0;
    // Counting the folder's entries after the second save shows it replaced the file in place and
    // left no extra file behind.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);

    ASSERT_TRUE(ClearResumeState(path, &message)) << message;
    EXPECT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::NONE);
    EXPECT_TRUE(ClearResumeState(path, &message)) << "clearing nothing is fine";
}

// Whatever lies in the file, loading ends in a clear message, never a crash
// and never a resume point.
TEST(ResumeState, CorruptOrForeignFilesAreUnusable) {
    TempFolder tmp;
    const std::string path = tmp.file("resume.json");
    const std::string good =
        R"({"format":"tessmar-resume-1","port":"/dev/ttyUSB0","image_sha256":")" + kSha +
        R"(","image_path":"fw.enc","data_size":256,"offset":512,"write_seq":2})";
    // Builds a variant of the good text by replacing the first occurrence of from. The from text
    // must be present, or std::string::replace gets npos as its position and throws.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string content;
        const char* reason;
    };
    // From top to bottom, the cases are text that is not a JSON object, a missing or foreign
    // format tag, a different port, and a missing, non-numeric or out-of-int32 offset. Then come a
    // negative offset and one that is not a multiple of data_size (500), a write_seq that
    // disagrees with 512 / 256 = 2, a Data Size of 19, and a digest that is not 64 hex characters.
    const Case cases[] = {
        {"", "not a state file"},
        {std::string("\x00\x01\x02garbage", 10), "not a state file"},
        {good.substr(0, good.size() / 2), "not a state file"},
        {"[1,2,3]", "not a state file"},
        {"{}", "not a state file of this program"},
        {with("tessmar-resume-1", "tessmar-resume-9"), "not a state file of this program"},
        {with(R"("port":"/dev/ttyUSB0")", R"("port":"/dev/ttyUSB1")"), "belongs to port /dev/ttyUSB1"},
        {with(R"("offset":512,)", ""), "fields missing"},
        {with(R"("offset":512)", R"("offset":"512")"), "fields missing"},
        {with(R"("offset":512)", R"("offset":99999999999)"), "fields missing"},
        {with(R"("offset":512)", R"("offset":-256)"), "offset"},
        {with(R"("offset":512)", R"("offset":500)"), "offset"},
        {with(R"("write_seq":2)", R"("write_seq":3)"), "sequence"},
        {with(R"("data_size":256)", R"("data_size":19)"), "Data Size"},
        {with(kSha, "not-a-digest"), "SHA-256"},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.content);
        RESUME_STATE loaded;
        std::string message;
        EXPECT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::UNUSABLE) << c.content;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.content << " -> " << message;
        // Every refusal message names the file, so the user knows which file to inspect or delete.
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // A refused file must not fill in the output state, so the offset keeps its default of 0.
        EXPECT_EQ(loaded.offset, 0);
    }
    WriteFile(path, good);
    RESUME_STATE loaded;
    std::string message;
    EXPECT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::LOADED) << message;

    // A folder where the file should be, and a file far too large to be ours.
    std::filesystem::create_directory(tmp.file("folder.json"));
    EXPECT_EQ(LoadResumeState(tmp.file("folder.json"), "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::UNUSABLE);
    // Padding the good record with 1 MiB of spaces makes the file refused even though its JSON is
    // valid, so there is a limit on the size of the file.
    WriteFile(path, std::string(1 << 20, ' ') + good);
    EXPECT_EQ(LoadResumeState(path, "/dev/ttyUSB0", &loaded, &message), RESUME_LOAD::UNUSABLE);
}

TEST(ResumeState, PlanGoesOnOnlyWithTheSameImageAndDataSize) {
    const int64_t size = 65536;
    struct Case {
        RESUME_LOAD load;
        RESUME_STATE state;
        std::string sha;
        int32_t data_size;
        bool resume;
        const char* says;
    };
    // A resume needs a LOADED state with the same digest and Data Size, and an offset below the
    // image size. Point(0) still resumes, but Point(65536) equals the size and counts as past the
    // end. When the load result is NONE or UNUSABLE, the contents of the state are not used.
    const Case cases[] = {
        {RESUME_LOAD::LOADED, Point(4096), kSha, 256, true, "resuming at byte 4096 of 65536"},
        {RESUME_LOAD::LOADED, Point(0), kSha, 256, true, "resuming at byte 0"},
        {RESUME_LOAD::LOADED, Point(4096), kOtherSha, 256, false, "another image"},
        {RESUME_LOAD::LOADED, Point(4000, 20), kSha, 256, false, "Data Size 20, not 256"},
        {RESUME_LOAD::LOADED, Point(65536), kSha, 256, false, "past the end"},
        {RESUME_LOAD::NONE, RESUME_STATE{}, kSha, 256, false, "no interrupted upgrade"},
        {RESUME_LOAD::UNUSABLE, RESUME_STATE{}, kSha, 256, false, "unusable (x); starting afresh"},
    };
    for (const Case& c : cases) {
        // The third argument is the load message. For UNUSABLE it is repeated, followed by ";
        // starting afresh".
        const RESUME_PLAN plan = PlanResume(c.load, c.state, "unusable (x)", c.sha, size, c.data_size);
        EXPECT_EQ(plan.resume, c.resume) << c.says;
        EXPECT_NE(plan.message.find(c.says), std::string::npos) << plan.message;
        if (c.resume) {
            EXPECT_EQ(plan.offset, c.state.offset);
            EXPECT_EQ(plan.write_seq, c.state.write_seq);
        } else {
            EXPECT_NE(plan.message.find("starting afresh"), std::string::npos) << plan.message;
        }
    }
}
