/*
 * Tests how the session's store places its files below a chosen drive root, and how the trace
 * file, the Destination pane and the ini-style profile work together. Each test starts from a
 * freshly reset headless host and a new session whose drive root is a temporary folder. The trace
 * file also stores the Destination: its first seven bytes hold the saved Destination and trace
 * text is appended behind them. Tracing therefore writes only once the file exists and holds such
 * a prefix. The profile tests check that setting or removing one key leaves every other byte of
 * the ini file as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "protocol/frame_codec.h"
#include "sequencer/command_ids.h"
#include "sequencer/operations.h"
#include "sequencer/session.h"
#include "store/paths.h"
#include "store/profile.h"
#include "store/store.h"
#include "tests/support/host_headless.h"
#include "tests/support/temp_folder.h"

namespace {

class DriveRoot : public ::testing::Test {
protected:
    // SetDriveRoot runs after InitSession so that session.store.paths holds the temporary root
    // when each test starts. trace and ini are the paths the store is expected to derive from that
    // root; building them creates neither file, as the empty-folder check below relies on.
    void SetUp() override {
        headless::Reset();
        InitSession(&session, headless::Host());
        SetDriveRoot(&session.store.paths, tmp.path().string().c_str());
        trace = tmp.file("VcProjects/tessmar/RdFlash.txt");
        ini = tmp.file("windows/win.ini");
    }

    // Hands the store the text with an explicit byte count; the tests below fix when the store
    // actually appends it.
    void Trace(const std::string& text) {
        TraceLogAppend(&session.store, text.c_str(), static_cast<int32_t>(text.size()));
    }

    TempFolder tmp;
    SESSION session{};
    // Points into the session, so it also shows the paths produced by any later SetDriveRoot call.
    const STORE_PATHS* paths = &session.store.paths;
    std::string trace;
    std::string ini;
};

}  // namespace

// The trace file and profile lie below the root at the same relative paths as on drive C, while
// Port.txt stays a bare relative name and resolves against the current folder.
TEST_F(DriveRoot, FilesLieWhereTheyWouldOnDriveC) {
    EXPECT_EQ(std::string(paths->trace_file), trace);
    EXPECT_EQ(std::string(paths->profile_file), ini);
    EXPECT_STREQ(PortFilePath(), "Port.txt");

    // A null root falls back to $HOME/.tessmar/drive_c; the path is checked only when HOME is set
    // and not empty.
    SetDriveRoot(&session.store.paths, nullptr);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        EXPECT_EQ(std::string(paths->trace_file), std::string(home) + "/.tessmar/drive_c/VcProjects/tessmar/RdFlash.txt");
    }
}

TEST_F(DriveRoot, WithoutTheTraceFileNothingIsEverWritten) {
    headless::SetPane(EDIT_DEST, "1234567");
    SaveDestination(&session);
    Trace("ST_START\n");
    RestoreDestination(&session);
    EXPECT_EQ(headless::Pane(EDIT_DEST), "1234567");
    // An empty root shows that neither the file nor its VcProjects/tessmar folders were created.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "not even a folder is made";
}

TEST_F(DriveRoot, TraceWaitsUntilTheFileHoldsADestination) {
    // Trace texts in bytes 0-6 would come back as the next start's Destination.
    for (const char* start : {"", "ABC", "ABCDEF"}) {
        // Each start is shorter than seven bytes (0, 3 and 6 bytes), so no trace text is appended
        // and restoring leaves the emptied pane empty.
        WriteFile(trace, start);
        Trace("ST_START\n");
        Trace("Start");
        EXPECT_EQ(ReadFile(trace), start) << start;
        headless::SetPane(EDIT_DEST, "");
        RestoreDestination(&session);
        EXPECT_EQ(headless::Pane(EDIT_DEST), "") << start;
        // A return of 1 is what the file layer gives when no file is open.
        EXPECT_EQ(FileWrite(&session.store.files, "x", 1), 1) << "closed again";
    }

    // Once a Destination is saved the trace runs behind it.
    headless::SetPane(EDIT_DEST, "1234567");
    // The file still holds ABCDEF from the last loop pass; saving writes the seven digits over it,
    // so both trace lines then land behind byte 6.
    SaveDestination(&session);
    Trace("ST_START\n");
    Trace("ST_RECV\n");
    EXPECT_EQ(ReadFile(trace), "1234567ST_START\nST_RECV\n");
    RestoreDestination(&session);
    EXPECT_EQ(headless::Pane(EDIT_DEST), "1234567");
}

TEST_F(DriveRoot, DestinationSavedOnlyWithSevenOrMoreCharacters) {
    struct Case {
        const char* box;
        const char* file_after;
    } cases[] = {
        {"123456", "ABCDEFGtrace\n"},
        {"", "ABCDEFGtrace\n"},
        {"1234567", "1234567trace\n"},
        {"123456789", "1234567trace\n"},
        {"12345678901234", "1234567trace\n"},
    };
    // A box with fewer than seven characters leaves the file untouched. A longer one writes only
    // its first seven characters over bytes 0-6, so with "123456789" the file ABCDEFGtrace\n
    // becomes 1234567trace\n.
    for (const Case& c : cases) {
        WriteFile(trace, "ABCDEFGtrace\n");
        headless::SetPane(EDIT_DEST, c.box);
        SaveDestination(&session);
        EXPECT_EQ(ReadFile(trace), c.file_after) << c.box;
    }
}

TEST_F(DriveRoot, DestinationRestoredOnlyFromSevenBytes) {
    struct Case {
        std::string file;
        const char* box_after;
    } cases[] = {
        {"XYZ1234rest", "XYZ1234"},
        {"XYZ1234", "XYZ1234"},
        {"XYZ123", "kept"},
        {"", "kept"},
        {"XYZ1234\r\n", "XYZ1234"},  // control characters behind the seventh byte are trace
        {"\x80\xFFZ~ 12", "\x80\xFFZ~ 12"},
        // A control character in the first seven bytes makes the whole
        // Destination unusable: it would go into every request frame.
        {"XYZ123\r", "kept"},
        {"\nXYZ123", "kept"},
        {"XY\tZ123", "kept"},
        {"XYZ\x7F" "123", "kept"},
        {"XYZ\x1F" "123", "kept"},
        {std::string("XY\0Z123", 7), "kept"},
    };
    // The pane gets the first seven bytes only if at least seven exist and none is below 0x20 or
    // equal to 0x7F; bytes 0x80 and above, spaces and the tilde pass. Otherwise the pane keeps
    // "kept".
    for (const Case& c : cases) {
        WriteFile(trace, c.file);
        headless::SetPane(EDIT_DEST, "kept");
        RestoreDestination(&session);
        EXPECT_EQ(headless::Pane(EDIT_DEST), c.box_after) << ::testing::PrintToString(c.file);
        EXPECT_EQ(FileWrite(&session.store.files, "x", 1), 1) << "closed again";
    }

    // Frames then carry the address of no device in particular.
    WriteFile(trace, "12\r\n567trace");
    headless::SetPane(EDIT_DEST, "");
    RestoreDestination(&session);
    session.seq.cur_cmd = BTN_VERSION;
    OUTGOING out;
    BuildRequestFrame(&session, "", 1, &out);
    // Guarantees that the eight bytes compared next lie inside the frame.
    ASSERT_GT(out.count, 8);
    // With no Destination the frame starts with a newline and seven '0' characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.bytes), 8), "\n0000000");
}

TEST_F(DriveRoot, ProfileIsAnIniFileWhoseOtherContentStaysIntact) {
    const std::string before =
        "; written by hand\r\n"
        "[windows]\r\n"
        "load=\r\n"
        "\r\n"
        "[tessmar_app]\r\n"
        "Other = kept\r\n"
        "defaultbaudrate = \"9600\"\r\n"
        "\r\n"
        "[Later]\r\n"
        "DefaultBaudRate=1\r\n";
    WriteFile(ini, before);

    char buf[98];
    // Section and key match without regard to case, and the blanks and quotes around 9600 are
    // dropped, giving length 4.
    EXPECT_EQ(ProfileGetString(paths, "Tessmar_App", "DefaultBaudRate", "57600", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "9600") << "names compare without case; blanks and quotes are not part of the value";

    // Only the matching line is rewritten, in the form Key=value and with the caller's spelling of
    // the key; the comment, the other lines and the CRLF ends stay as they were.
    ASSERT_TRUE(ProfileSetString(paths, "Tessmar_App", "DefaultBaudRate", "38400"));
    std::string after = before;
    after.replace(after.find("defaultbaudrate = \"9600\""), 24, "DefaultBaudRate=38400");
    EXPECT_EQ(ReadFile(ini), after);

    ASSERT_TRUE(ProfileSetString(paths, "Tessmar_App", "Added", "1"));
    // A new key goes after the last non-blank line of its section, before the blank line ahead of
    // [Later], using CRLF like the file.
    after.insert(after.find("\r\n\r\n[Later]") + 2, "Added=1\r\n");
    EXPECT_EQ(ReadFile(ini), after);

    // A null value deletes the key's whole line.
    ASSERT_TRUE(ProfileSetString(paths, "Tessmar_App", "DefaultBaudRate", nullptr));
    after.erase(after.find("DefaultBaudRate=38400\r\n"), 23);
    EXPECT_EQ(ReadFile(ini), after);
    // The default (length 5) comes back, although [Later] still holds DefaultBaudRate=1.
    EXPECT_EQ(ProfileGetString(paths, "Tessmar_App", "DefaultBaudRate", "57600", buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "57600") << "the same key in another section is not read";

    // A section that does not exist is appended at the end of the file together with its key.
    ASSERT_TRUE(ProfileSetString(paths, "New", "k", "v"));
    EXPECT_EQ(ReadFile(ini), after + "[New]\r\nk=v\r\n");
}

TEST_F(DriveRoot, ProfileMadeWhenMissingAndReadBackTruncated) {
    char buf[4];
    // The returned count is the number of characters copied: "57600" cut to 3 characters plus the
    // terminator in a 4-byte buffer.
    EXPECT_EQ(ProfileGetString(paths, "Tessmar_App", "DefaultBaudRate", "57600", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "576");
    EXPECT_FALSE(std::filesystem::exists(ini)) << "reading creates nothing";

    // Writing to a missing profile creates it with CRLF line ends; an empty value is stored as
    // "Key=" and reads back as length 0, not as the default.
    ASSERT_TRUE(ProfileSetString(paths, "Tessmar_App", "DefaultBaudRate", ""));
    EXPECT_EQ(ReadFile(ini), "[Tessmar_App]\r\nDefaultBaudRate=\r\n");
    EXPECT_EQ(ProfileGetString(paths, "Tessmar_App", "DefaultBaudRate", "57600", buf, sizeof buf), 0);

    // A file with LF line ends and no final line end keeps its style.
    WriteFile(ini, "[a]\nx=1\n[Tessmar_App]\nDefaultBaudRate=110");
    // The unterminated last line gets a line end in the file's LF style before the new key is
    // added.
    ASSERT_TRUE(ProfileSetString(paths, "Tessmar_App", "Second", "2"));
    EXPECT_EQ(ReadFile(ini), "[a]\nx=1\n[Tessmar_App]\nDefaultBaudRate=110\nSecond=2\n");
}
