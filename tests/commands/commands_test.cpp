// The command dispatcher as a user meets it: menu items, buttons and
// accelerators on the headless host, with the fake port underneath.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "protocol/memory_requests.h"
#include "resources/resource_ids.h"
#include "sequencer/commands.h"
#include "store/store.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_port.h"

namespace {

// kNoBuilder is the Recv text the first tick of a run started with cur_cmd 0 leaves. kStop is the
// line added when that run stops.
const char kNoBuilder[] =
    "Ln 1002: WM_TIMER: ST_Start: default (error)\r\n"
    "Ln 1007: WM_TIMER: ST_Start: default (error)\r\n";
const char kStop[] = "Ln 1116: ST_RESET\r\n";

// Adds to CoreTest a reset of the fake port, so the open, close and apply counts each test reads
// start at zero.
class CommandsTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        fake_port::Reset();
    }

    // Puts the same marker in all three panes, so a test can see which panes a command changed.
    void SetPanes(const char* text) {
        for (int pane : {EDIT_RECV, EDIT_DEBUG, EDIT_PROGRESS}) headless::SetPane(pane, text);
    }

    // Answers the next parameter dialog through its accept rule.
    static void AnswerDialogs(const char* first, const char* second) {
        // The answers are copied into strings the callback owns, because it runs later, inside
        // DispatchCommand. Any dialog id other than the three listed leaves dialog_result as it
        // was.
        const std::string a = first, b = second;
        headless::OnParamDialog([a, b](int dialog_id, SESSION* s) {
            if (dialog_id == IDD_READ_DATA) AcceptReadData(s->dialog_result, a.c_str(), b.c_str());
            if (dialog_id == IDD_READ_E2) AcceptReadE2(s->dialog_result, a.c_str(), b.c_str());
            if (dialog_id == IDD_WRITE_DATA) AcceptWriteData(s->dialog_result, a.c_str(), b.c_str());
        });
    }
};

// Clear Recv and Clear Debug each leave one blank in their own pane and touch no other. Clear All
// empties all three panes.
TEST_F(CommandsTest, ClearCommands) {
    const struct {
        int id;
        const char *recv, *debug, *progress;
    } cases[] = {
        {IDM_CLEAR_RECV, " ", "x", "x"},
        {IDM_CLEAR_DEBUG, "x", " ", "x"},
        {IDM_CLEAR_ALL, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SetPanes("x");
        EXPECT_EQ(DispatchCommand(&session, c.id, 0), 0);
        EXPECT_EQ(headless::Pane(EDIT_RECV), c.recv);
        EXPECT_EQ(headless::Pane(EDIT_DEBUG), c.debug);
        EXPECT_EQ(headless::Pane(EDIT_PROGRESS), c.progress);
    }
    // Text appended after a clear begins with the blank.
    DispatchCommand(&session, IDM_CLEAR_RECV, 0);
    // The text is appended after the blank, which stays in place rather than being replaced.
    PaneAppend(&session, EDIT_RECV, "len = 3\r\n");
    EXPECT_EQ(headless::Pane(EDIT_RECV), " len = 3\r\n");
}

// Abort Capture has no handler; neither have the edit controls'
// notifications nor ids that name no command.
TEST_F(CommandsTest, UnhandledIdsChangeNothing) {
    // Each id is sent both as a plain command and with notification 0x0300. Neither may touch the
    // panes or cur_cmd, open the port, start the timer or open any window.
    for (int id : {IDM_ABORT_CAPTURE, EDIT_RECV, EDIT_DEST, 0, 0x7FFF}) {
        SCOPED_TRACE(id);
        SetPanes("x");
        seq.cur_cmd = 42;
        EXPECT_EQ(DispatchCommand(&session, id, 0), 0);
        EXPECT_EQ(DispatchCommand(&session, id, 0x0300), 0);  // EN_CHANGE
        for (int pane : {EDIT_RECV, EDIT_DEBUG, EDIT_PROGRESS}) EXPECT_EQ(headless::Pane(pane), "x");
        EXPECT_EQ(seq.cur_cmd, 42);
    }
    EXPECT_EQ(fake_port::OpenCount(), 0);
    EXPECT_FALSE(headless::TimerRunning());
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_TRUE(headless::DialogsOpened().empty());
}

// Even a cancelled file choice writes BTN_FIND to Debug (no line end) and to Recv (with one) and
// sets cur_cmd. It opens no port and starts no timer.
TEST_F(CommandsTest, FindEncFileSetsPanesEvenWhenCancelled) {
    SetPanes("x");
    headless::QueueFileChoice("");  // Cancel
    DispatchCommand(&session, BTN_FIND, 0);
    EXPECT_EQ(headless::Pane(EDIT_DEBUG), "BTN_FIND");
    EXPECT_EQ(headless::Pane(EDIT_RECV), "BTN_FIND\r\n");
    EXPECT_EQ(seq.cur_cmd, BTN_FIND);
    EXPECT_EQ(fake_port::OpenCount(), 0);
    EXPECT_FALSE(headless::TimerRunning());

    // Any notification but a click is ignored.
    SetPanes("x");
    seq.cur_cmd = 0;
    // Notification 1 is not a click, so both the panes and cur_cmd stay as they were.
    DispatchCommand(&session, BTN_FIND, 1);
    EXPECT_EQ(headless::Pane(EDIT_DEBUG), "x");
    EXPECT_EQ(seq.cur_cmd, 0);
}

TEST_F(CommandsTest, PopDebugOnEmptyQueueLeavesALineEnd) {
    // Empties the trace queue first, so the pop replaces "old" with nothing but the line end.
    TraceQueueReset(&session.store.trace);
    headless::SetPane(EDIT_DEBUG, "old");
    DispatchCommand(&session, IDM_POP_DEBUG, 0);
    EXPECT_EQ(headless::Pane(EDIT_DEBUG), "\r\n");
}

TEST_F(CommandsTest, ExitAndAbout) {
    // Exit only posts a close and shows no About box. About then opens exactly one IDD_ABOUT
    // dialog.
    DispatchCommand(&session, IDM_EXIT, 0);
    EXPECT_EQ(headless::ClosePosted(), 1);
    EXPECT_EQ(headless::AboutShown(), 0);
    DispatchCommand(&session, IDM_ABOUT, 0);
    EXPECT_EQ(headless::AboutShown(), 1);
    EXPECT_EQ(headless::DialogsOpened(), std::vector<int>{IDD_ABOUT});
}

class SettingsTest : public CommandsTest {
protected:
    // The profile of these tests lives in the session's drive root.
    void SetUp() override {
        CommandsTest::SetUp();
        // Removing the file at PortFilePath before and after each test means Restored reads back
        // only what that test stored.
        std::remove(PortFilePath());
    }
    void TearDown() override {
        std::remove(PortFilePath());
        CommandsTest::TearDown();
    }

    // What the next start-up would read back.
    void Restored(int* port, unsigned* baud) {
        // Runs the same restore calls a start-up would, on a new record, and frees it. If the
        // record cannot be made, the ASSERT returns early and the caller's values stay as they
        // were.
        TTYINFO* fresh = nullptr;
        ASSERT_EQ(InitPortRecord(&fresh), 1);
        RestorePortNumber(&session.store, fresh);
        RestoreBaudRate(&session.store, fresh);
        *port = fresh->port_number;
        *baud = fresh->baud_rate;
        FreePortRecord(fresh);
    }
};

// How the dialog ends is not examined: Cancel stores the record too.
TEST_F(SettingsTest, DialogAlwaysStoresPortAndBaud) {
    // The dialog writes port 3 and 19200 into the record. The port is closed, so the settings are
    // stored but not applied.
    headless::OnSettingsDialog([](TTYINFO* tty) {
        tty->port_number = 3;
        tty->baud_rate = 19200;
    });
    DispatchCommand(&session, IDM_SETTINGS, 0);
    EXPECT_EQ(headless::DialogsOpened(), std::vector<int>{IDD_SETTINGS});
    int port = 0;
    unsigned baud = 0;
    Restored(&port, &baud);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(baud, 19200u);
    EXPECT_EQ(fake_port::ApplyCount(), 0) << "nothing to apply to a closed port";
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(SettingsTest, OpenPortGetsTheSettingsOrSettingsFailed) {
    // The port is opened by hand and the apply result is forced both ways. Settings are applied
    // exactly once, a failure only shows "Settings failed!", and the port stays connected either
    // way.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        Fresh();
        ASSERT_TRUE(OpenPort(tty));
        fake_port::SetApplyResult(ok);
        DispatchCommand(&session, IDM_SETTINGS, 0);
        EXPECT_EQ(fake_port::ApplyCount(), 1);
        if (ok) {
            EXPECT_TRUE(headless::MessageBoxes().empty());
        } else {
            ASSERT_EQ(headless::MessageBoxes().size(), 1u);
            EXPECT_EQ(headless::MessageBoxes()[0], "Settings failed!");
        }
        EXPECT_TRUE(tty->connected.load());
    }
}

TEST_F(CommandsTest, ConnectTwiceKeepsTheFirstPortOpen) {
    // Notification 1 is the accelerator path, and Connect opens the port without starting the
    // timer.
    DispatchCommand(&session, IDM_CONNECT, 1);  // Shift+Page Up
    EXPECT_TRUE(tty->connected.load());
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_FALSE(headless::TimerRunning());

    // A second Connect reports a failure but neither closes nor reopens the first port, so there
    // is still one successful open.
    DispatchCommand(&session, IDM_CONNECT, 1);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0], "Connection failed.");
    EXPECT_TRUE(tty->connected.load());
    EXPECT_EQ(fake_port::CloseCount(), 0);
    EXPECT_EQ(fake_port::SuccessfulOpens(), 1);

    // The second Disconnect finds the port closed, so the close count stays at 1.
    DispatchCommand(&session, IDM_DISCONNECT, 1);
    EXPECT_FALSE(tty->connected.load());
    DispatchCommand(&session, IDM_DISCONNECT, 1);  // already closed: harmless
    EXPECT_EQ(fake_port::CloseCount(), 1);
}

TEST_F(CommandsTest, ConnectThatCannotOpenReportsIt) {
    // When the open fails, the only result is the message. The record stays disconnected.
    fake_port::SetDefaultOpenResult(false);
    DispatchCommand(&session, IDM_CONNECT, 1);
    EXPECT_EQ(headless::MessageBoxes(), std::vector<std::string>{"Connection failed."});
    EXPECT_FALSE(tty->connected.load());
}

// With the port held open by hand, a request command does its preparation,
// sets cur_cmd and blanks the Recv pane, but starts no run. Reset 38->56
// closes the port first and so does start one.
TEST_F(CommandsTest, AfterConnectOnlyReset3856StartsARun) {
    // Each command and the cur_cmd it must leave. Continue Firmware Upgrade leaves cur_cmd at 0.
    const struct {
        int id;
        int32_t cur_cmd;
    } cases[] = {
        {BTN_VERSION, BTN_VERSION},
        {BTN_RESETCMD, BTN_RESETCMD},
        {BTN_CAP, BTN_CAP},
        {BTN_GO, BTN_GO},
        {IDM_BL_GET_CRC, IDM_BL_GET_CRC},
        {IDM_APP_RESET, IDM_APP_RESET},
        {IDM_READ_FLASH, IDM_READ_FLASH},
        {IDM_RESET_FLASH_VARS, IDM_RESET_FLASH_VARS},
        {IDM_SEND_ONE_WRITE, IDM_SEND_ONE_WRITE},
        {IDM_GET_SEQ_NUM, IDM_GET_SEQ_NUM},
        {IDM_GET_BL_ATTR, IDM_GET_BL_ATTR},
        {IDM_CONTINUE_FWUG, 0},
        {IDM_READ_EEPROM, IDM_READ_EEPROM},
        {IDM_WRITE_EEPROM, IDM_WRITE_EEPROM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Fresh();
        DispatchCommand(&session, IDM_CONNECT, 1);
        ASSERT_TRUE(tty->connected.load());
        // These three commands start nothing without a dialog answer, so each gets one the accept
        // rules take.
        if (c.id == IDM_READ_FLASH) AnswerDialogs("00002000", "0004");
        if (c.id == IDM_READ_EEPROM) AnswerDialogs("3D", "01");
        if (c.id == IDM_WRITE_EEPROM) AnswerDialogs("3D", "55");
        headless::SetPane(EDIT_RECV, "x");
        DispatchCommand(&session, c.id, 0);
        EXPECT_EQ(seq.cur_cmd, c.cur_cmd);
        EXPECT_EQ(headless::Pane(EDIT_RECV), " ");
        EXPECT_FALSE(headless::TimerRunning());
        // An open count of 1 means only Connect opened the port. The request neither reopened it
        // nor started the timer, and the state stays ST_RESET.
        EXPECT_EQ(fake_port::OpenCount(), 1);
        EXPECT_EQ(seq.seq_state, ST_RESET);
        EXPECT_TRUE(headless::MessageBoxes().empty());
    }

    Fresh();
    DispatchCommand(&session, IDM_CONNECT, 1);
    // Reset 38->56 closes the open port, reopens it at 38400 and starts the run at ST_START.
    DispatchCommand(&session, BTN_RESET3856, 0);
    EXPECT_EQ(fake_port::CloseCount(), 1);
    EXPECT_EQ(fake_port::SuccessfulOpens(), 2);
    EXPECT_EQ(fake_port::OpenBaudRates().back(), 38400u);
    EXPECT_TRUE(headless::TimerRunning());
    EXPECT_EQ(seq.seq_state, ST_START);
}

// What each request command leaves before its run begins.
TEST_F(CommandsTest, RequestStartersPrepareAndStart) {
    const struct {
        int id;
        // A banner goes on top of the Debug pane with "\r\n" before the old text. A null banner
        // leaves Debug unchanged.
        const char* banner;  // on top of the Debug pane, or null
        int32_t cur_cmd;
    } cases[] = {
        {BTN_CAP, "Capture: ", BTN_CAP},
        {BTN_GO, "Go Command: ", BTN_GO},
        {BTN_RESETCMD, "Capture the RQBP Type Loader", BTN_RESETCMD},
        {BTN_RESET3856, "Capture the Loader", BTN_RESET3856},
        {IDM_CONTINUE_FWUG, "Continue Firmware Upgrade: ", 0},
        {BTN_VERSION, nullptr, BTN_VERSION},
        {IDM_BL_GET_CRC, nullptr, IDM_BL_GET_CRC},
        {IDM_APP_RESET, nullptr, IDM_APP_RESET},
        {IDM_RESET_FLASH_VARS, nullptr, IDM_RESET_FLASH_VARS},
        {IDM_GET_SEQ_NUM, nullptr, IDM_GET_SEQ_NUM},
        {IDM_GET_BL_ATTR, nullptr, IDM_GET_BL_ATTR},
        {IDM_SEND_ONE_WRITE, nullptr, IDM_SEND_ONE_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Fresh();
        headless::SetPane(EDIT_DEBUG, "old");
        // These fields are set to values other than their defaults, so the checks below show which
        // commands reset them.
        seq.reset3856 = 1;
        seq.write_seq = 9;
        seq.file_offset = 180;
        DispatchCommand(&session, c.id, 0);
        const std::string expected_debug = c.banner ? std::string(c.banner) + "\r\nold" : "old";
        EXPECT_EQ(headless::Pane(EDIT_DEBUG), expected_debug);
        EXPECT_EQ(headless::Pane(EDIT_RECV), " ");
        EXPECT_EQ(seq.cur_cmd, c.cur_cmd);
        EXPECT_TRUE(headless::TimerRunning());
        EXPECT_EQ(seq.seq_state, ST_START);
        EXPECT_EQ(tty->wait_ticks, 0);

        // Only Send One Write zeroes write_seq and file_offset. Only BTN_RESETCMD clears
        // reset3856, and every other command leaves the 1 set above.
        const bool one_write = c.id == IDM_SEND_ONE_WRITE;
        EXPECT_EQ(seq.write_seq, one_write ? 0 : 9);
        EXPECT_EQ(seq.file_offset, one_write ? 0 : 180);
        const int32_t reset3856 = c.id == BTN_RESETCMD ? 0 : 1;
        EXPECT_EQ(seq.reset3856, reset3856);
        // Reset 38->56 opens at 38400, and every other command opens at the record's baud rate.
        EXPECT_EQ(fake_port::OpenBaudRates().back(), c.id == BTN_RESET3856 ? 38400u : tty->baud_rate);
    }
}

TEST_F(CommandsTest, VersionActsOnlyOnAClick) {
    seq.cur_cmd = IDM_GET_SEQ_NUM;
    // Notification 1 is not a click, so the cur_cmd set above survives and nothing is opened.
    DispatchCommand(&session, BTN_VERSION, 1);
    EXPECT_EQ(seq.cur_cmd, IDM_GET_SEQ_NUM);
    EXPECT_EQ(fake_port::OpenCount(), 0);
    EXPECT_FALSE(headless::TimerRunning());
}

// A request during a run takes the run over: no second open, no second
// timer start, and its request is what the next ST_START sends.
TEST_F(CommandsTest, VersionDuringARunSwitchesTheRunningOperation) {
    // The Version request joins the running sequence instead of starting its own: still one open
    // and one timer start. The next tick sends its frame.
    DispatchCommand(&session, IDM_GET_SEQ_NUM, 0);
    ASSERT_TRUE(headless::TimerRunning());
    DispatchCommand(&session, BTN_VERSION, 0);
    EXPECT_EQ(seq.cur_cmd, BTN_VERSION);
    EXPECT_EQ(fake_port::OpenCount(), 1);
    EXPECT_EQ(headless::TimerStarts(), 1);
    headless::Tick();
    EXPECT_EQ(fake_port::SentText(), "\n00000000205010141E0\r");
}

TEST_F(CommandsTest, ContinueBeforeAnyOperationEndsInTheDefaultError) {
    // Continue starts a run with cur_cmd 0, so the first tick writes kNoBuilder. The later ticks
    // add the stop line and close the port, and the Tick(10) return of 5 is pinned.
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    EXPECT_EQ(seq.cur_cmd, 0);
    ASSERT_TRUE(headless::TimerRunning());
    headless::Tick();
    EXPECT_EQ(headless::Pane(EDIT_RECV), kNoBuilder);
    EXPECT_EQ(headless::Tick(10), 5);
    EXPECT_EQ(headless::Pane(EDIT_RECV), std::string(kNoBuilder) + kStop);
    EXPECT_FALSE(tty->connected.load());
}

TEST_F(CommandsTest, ContinueIsMarkedInTheTraceLog) {
    const std::filesystem::path log = session.store.paths.trace_file;
    std::filesystem::create_directories(log.parent_path());
    // The log starts with seven characters, so the marker is checked as an append and not as the
    // whole file.
    std::ofstream(log, std::ios::trunc) << "0000000";  // the trace runs behind a Destination

    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);
    // With log_to_file cleared, the second Continue writes no marker, so the file ends with
    // exactly one "Continue\n".
    seq.log_to_file = 0;
    DispatchCommand(&session, IDM_CONTINUE_FWUG, 0);

    EXPECT_EQ(ReadFile(log.string()), "0000000Continue\n");
}

TEST_F(CommandsTest, DisconnectDuringARunLeavesTheTimerRunning) {
    DispatchCommand(&session, BTN_VERSION, 0);
    headless::Tick();
    // Disconnecting during a run closes the port, but the timer keeps running and the state stays
    // at ST_RECV.
    DispatchCommand(&session, IDM_DISCONNECT, 1);  // Shift+Page Down
    EXPECT_FALSE(tty->connected.load());
    EXPECT_TRUE(headless::TimerRunning());
    EXPECT_EQ(seq.seq_state, ST_RECV);
}

TEST_F(CommandsTest, ReadFlashTakesAddressAndCountFromTheDialog) {
    // Both fields are read as hex digits in either case. The last row checks the largest values,
    // 0xFFFFFFFF and 0xFFFF.
    const struct {
        const char *addr, *count;
        uint32_t read_addr;
        int32_t read_remain;
    } cases[] = {
        {"00002000", "0004", 0x2000u, 4},
        {"0001abcd", "01Ff", 0x1ABCDu, 0x1FF},
        {"FFFFFFFF", "FFFF", 0xFFFFFFFFu, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        Fresh();
        AnswerDialogs(c.addr, c.count);
        DispatchCommand(&session, IDM_READ_FLASH, 0);
        EXPECT_EQ(headless::DialogsOpened(), std::vector<int>{IDD_READ_DATA});
        EXPECT_EQ(seq.read_addr, c.read_addr);
        EXPECT_EQ(seq.read_remain, c.read_remain);
        EXPECT_EQ(seq.cur_cmd, IDM_READ_FLASH);
        EXPECT_TRUE(headless::TimerRunning());
    }
}

// Cancel, input the dialog does not accept, and a dialog that leaves no
// answer at all: nothing starts, even with the answer of an earlier dialog
// still in the session's dialog result.
TEST_F(CommandsTest, ParameterDialogWithoutAnswerStartsNothing) {
    // Each row either cancels, leaves dialog_result alone, or gives input the accept rule refuses,
    // such as a four-digit address or a three-digit value.
    const struct {
        int id, dialog;
        const char *first, *second;  // null: Cancel; "-": the dialog leaves the result alone
    } cases[] = {
        {IDM_READ_FLASH, IDD_READ_DATA, nullptr, nullptr},
        {IDM_READ_FLASH, IDD_READ_DATA, "2000", "0004"},
        {IDM_READ_FLASH, IDD_READ_DATA, "-", "-"},
        {IDM_READ_EEPROM, IDD_READ_E2, nullptr, nullptr},
        {IDM_READ_EEPROM, IDD_READ_E2, "3D", "1"},
        {IDM_READ_EEPROM, IDD_READ_E2, "-", "-"},
        {IDM_WRITE_EEPROM, IDD_WRITE_DATA, nullptr, nullptr},
        {IDM_WRITE_EEPROM, IDD_WRITE_DATA, "3D", "555"},
        {IDM_WRITE_EEPROM, IDD_WRITE_DATA, "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + (c.first ? c.first : "cancel"));
        Fresh();
        // The old answer already in dialog_result must not be taken as this dialog's answer.
        std::strcpy(session.dialog_result, "000020000004");
        if (c.first == nullptr) {
            // CancelParamDialog marks the result as cancelled, while the empty callback below
            // leaves it exactly as it was.
            headless::OnParamDialog([](int, SESSION* s) { CancelParamDialog(s->dialog_result); });
        } else if (std::strcmp(c.first, "-") == 0) {
            headless::OnParamDialog([](int, SESSION*) {});
        } else {
            AnswerDialogs(c.first, c.second);
        }
        DispatchCommand(&session, c.id, 0);
        EXPECT_EQ(headless::DialogsOpened(), std::vector<int>{c.dialog});
        EXPECT_EQ(seq.cur_cmd, 0);
        EXPECT_EQ(fake_port::OpenCount(), 0);
        EXPECT_FALSE(headless::TimerRunning());
    }
}

TEST_F(CommandsTest, EepromDialogsStartTheirRequests) {
    for (int id : {IDM_READ_EEPROM, IDM_WRITE_EEPROM}) {
        SCOPED_TRACE(id);
        Fresh();
        AnswerDialogs("3D", "01");
        DispatchCommand(&session, id, 0);
        EXPECT_EQ(seq.cur_cmd, id);
        EXPECT_TRUE(headless::TimerRunning());
    }
}

TEST_F(CommandsTest, MissingRecord) {
    // Without a record, Settings and the three parameter commands return without a dialog or any
    // pane text.
    SessionSetPort(&session, nullptr);
    // Quietly nothing.
    for (int id : {IDM_SETTINGS, IDM_READ_FLASH, IDM_READ_EEPROM, IDM_WRITE_EEPROM}) {
        SCOPED_TRACE(id);
        headless::SetPane(EDIT_DEBUG, "x");
        DispatchCommand(&session, id, 0);
        EXPECT_EQ(headless::Pane(EDIT_DEBUG), "x");
    }
    EXPECT_TRUE(headless::DialogsOpened().empty());

    // The record error on top of the Debug pane.
    for (int id : {BTN_RESET3856, BTN_SEND, BTN_VERSION}) {
        SCOPED_TRACE(id);
        headless::SetPane(EDIT_DEBUG, "x");
        DispatchCommand(&session, id, 0);
        EXPECT_EQ(headless::Pane(EDIT_DEBUG), "WM_COMMAND: Error, GETNPTTYINFO\r\nx");
    }
    EXPECT_EQ(seq.reset3856, 0) << "Reset 38->56 stops before its preparation";
    EXPECT_EQ(fake_port::OpenCount(), 0);
    EXPECT_FALSE(headless::TimerRunning());
    // Puts the record back for the rest of the fixture.
    SessionSetPort(&session, tty);
}

TEST_F(CommandsTest, SendWithAnotherNotificationIsRefused) {
    headless::SetPane(EDIT_DEBUG, "x");
    // Send with any notification but a click writes the refusal on top of Debug and opens nothing.
    DispatchCommand(&session, BTN_SEND, 1);
    EXPECT_EQ(headless::Pane(EDIT_DEBUG), "WM_COMMAND: Error, BTN_SEND - not BN_CLICKED\r\nx");
    EXPECT_EQ(fake_port::OpenCount(), 0);
}

TEST_F(CommandsTest, FailedOpenStartsNothing) {
    // cur_cmd is set before the open, so it stays BTN_CAP. The failed open leaves the state at
    // ST_RESET and the timer stopped.
    fake_port::SetDefaultOpenResult(false);
    DispatchCommand(&session, BTN_CAP, 0);
    EXPECT_EQ(headless::MessageBoxes(), std::vector<std::string>{"Connection failed."});
    EXPECT_FALSE(headless::TimerRunning());
    EXPECT_EQ(seq.seq_state, ST_RESET);
    EXPECT_EQ(seq.cur_cmd, BTN_CAP);
}

}  // namespace
