// The main window and the parameter dialogs in-process, on the real window
// manager (under Wine with a display): the panes on real edit controls,
// creation and teardown, and what each dialog leaves in its result text.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/main_window_win32.h"
#include "app/param_dialogs_win32.h"
#include "protocol/memory_requests.h"
#include "resources/resource_ids.h"
#include "sequencer/session.h"
#include "serial/ttyinfo.h"

namespace {

// Copies the pane's text through one static 70000-byte buffer, which keeps it off the stack; the
// returned std::string owns a copy, so a later call does not change an earlier result. The longest
// text read here is the 40410 characters of the long-pane test.
std::string Text(int pane) {
    static char buffer[70000];
    PaneGetText(MainWindowSession(), pane, buffer, sizeof buffer);
    return buffer;
}

// Removes every queued message for this thread without dispatching it, so a WM_QUIT or timer
// message left by one test cannot reach the next.
void DrainMessages() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// What the window asks of winmm's timer resolution, counted.
int g_begins = 0;
// Running totals of calls, reset by the test that reads them, since windows of earlier tests also
// start and stop the resolution request.
int g_ends = 0;
// What CountBegin answers, so a test can make a request be refused; it must be back at
// TIMERR_NOERROR before other tests run.
MMRESULT g_begin_answer = TIMERR_NOERROR;
// Checks that the window asks for a 1 ms period, counts the call and gives the answer chosen by
// the test.
MMRESULT WINAPI CountBegin(UINT period) {
    EXPECT_EQ(period, 1u);
    ++g_begins;
    return g_begin_answer;
}
// Checks the same 1 ms period and counts the release; a release is never refused.
MMRESULT WINAPI CountEnd(UINT period) {
    EXPECT_EQ(period, 1u);
    ++g_ends;
    return TIMERR_NOERROR;
}

}  // namespace

// The program reaches winmm through these import slots; filled here, they
// take the place of winmm's, so the counters above see every call.
extern "C" {
// Both slots are filled by static initialization, so they are in place before the suite registers
// the class or creates any window.
MMRESULT(WINAPI* __imp_timeBeginPeriod)(UINT) = CountBegin;
MMRESULT(WINAPI* __imp_timeEndPeriod)(UINT) = CountEnd;
}

namespace {

// Each test gets a freshly created main window, while the class is registered only once for the
// suite.
class MainWindow : public ::testing::Test {
protected:
    HWND window = nullptr;

    // Runs once before the first test, so every CreateMainWindow in the suite uses the same
    // registered class and module handle.
    static void SetUpTestSuite() {
        g_instance = GetModuleHandleA(nullptr);
        RegisterMainClass(g_instance);
    }
    void SetUp() override {
        window = CreateMainWindow(g_instance);
        // A failed creation stops the test here, before any code uses a null window.
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // Some tests destroy the window themselves, so IsWindow keeps a second DestroyWindow away
        // from a dead handle; the drain then throws away the WM_QUIT the destruction queues.
        if (IsWindow(window)) DestroyWindow(window);
        DrainMessages();
    }
};

TEST_F(MainWindow, CreationBuildsTheControlsAndAttachesTheRecord) {
    for (int id : {EDIT_RECV, EDIT_DEBUG, EDIT_PROGRESS, EDIT_ENCFILE, BTN_CAP, BTN_FIND, ID_FWUG_INPROCESS, BTN_GO,
                   EDIT_DEST, BTN_RESETCMD, EDIT_SIZE, BTN_VERSION, BTN_RESET3856}) {
        EXPECT_NE(ControlHandle(id), nullptr) << id;
        EXPECT_EQ(ControlHandle(id), GetDlgItem(window, id)) << id;
    }
    // BTN_SEND is not among the created controls, so its handle must stay null.
    EXPECT_EQ(ControlHandle(BTN_SEND), nullptr);
    EXPECT_EQ(Text(EDIT_SIZE), "256");
    SESSION* session = MainWindowSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->seq.chunk_size, 20);
    EXPECT_EQ(session->seq.seq_state, ST_RESET);
    TTYINFO* tty = GETNPTTYINFO();
    ASSERT_NE(tty, nullptr);
    // The window's first extra-data slot holds the same record pointer that GETNPTTYINFO returns
    // and that the session points to.
    EXPECT_EQ(reinterpret_cast<TTYINFO*>(GetWindowLongPtrA(window, 0)), tty);
    EXPECT_NE(tty->display_font, nullptr);
    EXPECT_EQ(session->tty, tty);
    EXPECT_STREQ(tty->device_prefix, "COM");
}

TEST_F(MainWindow, PanesPrependLinesAndAppendText) {
    SESSION* s = MainWindowSession();
    PanePrependLine(s, EDIT_DEBUG, "Older");
    // PanePrependLine adds CRLF itself and puts the newest line on top.
    EXPECT_EQ(Text(EDIT_DEBUG), "Older\r\n");
    PanePrependLine(s, EDIT_DEBUG, "Newer");
    EXPECT_EQ(Text(EDIT_DEBUG), "Newer\r\nOlder\r\n");

    // PaneAppend adds text exactly as given with no line end of its own, so two pieces join into
    // one line, and an empty piece changes nothing.
    PaneAppend(s, EDIT_RECV, "len = ");
    PaneAppend(s, EDIT_RECV, "23\r\n");
    PaneAppend(s, EDIT_RECV, "");
    EXPECT_EQ(Text(EDIT_RECV), "len = 23\r\n");

    PaneSetText(s, EDIT_PROGRESS, "hello");
    char small[3];
    // PaneGetText keeps room for the terminator. With a 3-byte buffer, "hello" gives "he" and a
    // count of 2; with 1 byte it gives an empty string and 0.
    EXPECT_EQ(PaneGetText(s, EDIT_PROGRESS, small, sizeof small), 2);
    EXPECT_EQ(std::string(small), "he");
    EXPECT_EQ(PaneGetText(s, EDIT_PROGRESS, small, 1), 0);
    EXPECT_EQ(std::string(small), "");
}

// Each update replaces the whole text; nothing may cut a long pane short.
TEST_F(MainWindow, PanesKeepLongTexts) {
    // 400 lines of 99 characters plus CRLF make 40400 characters; with "top\r\n" and "end\r\n" the
    // pane must hold all 40410.
    const std::string line(99, 'x');
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += line + "\r\n";
    SESSION* s = MainWindowSession();
    PaneSetText(s, EDIT_DEBUG, expected.c_str());
    PaneAppend(s, EDIT_DEBUG, "end\r\n");
    PanePrependLine(s, EDIT_DEBUG, "top");
    EXPECT_EQ(Text(EDIT_DEBUG), "top\r\n" + expected + "end\r\n");
}

TEST_F(MainWindow, CommandsGoToTheDispatcher) {
    PaneSetText(MainWindowSession(), EDIT_RECV, "old");
    // The window procedure returns 0 for handled commands and unknown ones alike.
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_CLEAR_RECV, 0), 0), 0);
    // Clearing the receive pane leaves a single space, not an empty text; clear-all leaves all
    // three panes truly empty.
    EXPECT_EQ(Text(EDIT_RECV), " ");
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_CLEAR_ALL, 0), 0), 0);
    EXPECT_EQ(Text(EDIT_RECV) + Text(EDIT_DEBUG) + Text(EDIT_PROGRESS), "");
    EXPECT_EQ(SendMessageA(window, WM_COMMAND, MAKEWPARAM(0x7777, 0), 0), 0);  // unknown ids too
}

TEST_F(MainWindow, TeardownReleasesTheRecordAndEndsTheLoop) {
    // The drain comes first, so the only WM_QUIT found afterwards is the one this destruction
    // posts.
    DrainMessages();
    DestroyWindow(window);
    EXPECT_EQ(GETNPTTYINFO(), nullptr);
    EXPECT_EQ(MainWindowSession(), nullptr);
    EXPECT_EQ(ControlHandle(EDIT_RECV), nullptr);
    MSG m;
    // The search is limited to WM_QUIT; its wParam is the exit code, which must be 0.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 0u);
}

// While the sequencer timer runs the window holds one request for the
// finest timer resolution, whatever starts and stops it: the commands, the
// run's own stop on a tick, the window's end. A refused request is not
// given back.
TEST_F(MainWindow, TimerResolutionHeldOnlyWhileTheTimerRuns) {
    // Each step sends one command, with CountBegin giving the chosen answer; begins and ends are
    // the totals expected after it.
    struct STEP {
        const char* what;
        int command;
        MMRESULT answer;
        int begins, ends;
    };
    // Traced: a stop while idle releases nothing, and a second start or stop adds nothing. A
    // refused start counts as a begin (2) but its stop gives no end back, so ends stays at 1. The
    // next start makes the 3rd begin.
    const STEP steps[] = {
        {"stop while idle", IDM_TIMER_STOP, TIMERR_NOERROR, 0, 0},
        {"start", IDM_TIMER_START, TIMERR_NOERROR, 1, 0},
        {"second start", IDM_TIMER_START, TIMERR_NOERROR, 1, 0},
        {"stop", IDM_TIMER_STOP, TIMERR_NOERROR, 1, 1},
        {"second stop", IDM_TIMER_STOP, TIMERR_NOERROR, 1, 1},
        {"start, refused", IDM_TIMER_START, TIMERR_NOCANDO, 2, 1},
        {"stop after the refusal", IDM_TIMER_STOP, TIMERR_NOERROR, 2, 1},
        {"start again", IDM_TIMER_START, TIMERR_NOERROR, 3, 1},
    };
    // Zeroed here because the counters also hold calls from windows of earlier tests.
    g_begins = g_ends = 0;
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.what);
        // Set before the send, since SendMessageA runs the command handler before it returns.
        g_begin_answer = step.answer;
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(step.command, 0), 0);
        EXPECT_EQ(g_begins, step.begins);
        EXPECT_EQ(g_ends, step.ends);
    }
    // Back to success, so the tick's stop, the next start and later tests see an accepted request.
    g_begin_answer = TIMERR_NOERROR;

    // The sequencer is idle, so the first tick runs its stop.
    const DWORD deadline = GetTickCount() + 10000;
    MSG m;
    // WM_TIMER must be dispatched for the tick to run, so the loop pumps until the run's own stop
    // gives the 2nd release or 10 s pass; Sleep(1) keeps it from spinning.
    while (g_ends == 1 && GetTickCount() < deadline) {
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        else Sleep(1);
    }
    EXPECT_EQ(g_ends, 2) << "the run's stop";
    EXPECT_NE(Text(EDIT_RECV).find("Ln 1116: ST_RESET"), std::string::npos);

    // With the timer running again, destroying the window must give the request back: 4 begins, 3
    // ends.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDM_TIMER_START, 0), 0);
    EXPECT_EQ(g_begins, 4);
    DestroyWindow(window);
    EXPECT_EQ(g_ends, 3) << "the window's end";
}

// first and second are the texts typed into first_id and second_id before OK; result is the whole
// text the dialog must leave behind.
struct PARAM_CASE {
    const char* name;
    int dialog;
    int first_id;
    const char* first;  // null: the default text stays
    int second_id;
    const char* second;
    const char* result;
};

// Any dialog id other than the two read dialogs gets the write procedure.
DLGPROC ProcOf(int dialog) {
    switch (dialog) {
        case IDD_READ_DATA: return ReadDataDialogProc;
        case IDD_READ_E2: return ReadE2DialogProc;
        default: return WriteDataDialogProc;
    }
}

// The result buffer travels as the creation parameter, so the procedure gets it with WM_INITDIALOG
// and writes into it later. The dialog is shown so that IsWindowVisible can prove that OK or
// Cancel ended it.
HWND OpenParamDialog(int dialog, char* result) {
    HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialog), nullptr, ProcOf(dialog),
                                reinterpret_cast<LPARAM>(result));
    if (d) ShowWindow(d, SW_SHOW);
    return d;
}

std::string Field(HWND dialog, int id) {
    // Starts empty, so a control that is missing or blank reads as "". Texts longer than 63
    // characters are cut.
    char text[64] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST(ParamDialogs, OpenWithTheirDefaults) {
    char result[DIALOG_RESULT_MAX] = "";
    HWND d = OpenParamDialog(IDD_READ_DATA, result);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Field(d, IDC_FLASH_ADDR) + "|" + Field(d, IDC_READ_COUNT) + "|" + Field(d, IDC_RFU), "00002000|0004|RFU");
    DestroyWindow(d);
    d = OpenParamDialog(IDD_READ_E2, result);
    ASSERT_NE(d, nullptr);
    // The MSB box of the read E2 dialog starts empty.
    EXPECT_EQ(Field(d, IDC_E2_ADDR) + "|" + Field(d, IDC_E2_VALUE) + "|" + Field(d, IDC_E2_ADDR_MSB), "3D|01|");
    DestroyWindow(d);
    d = OpenParamDialog(IDD_WRITE_DATA, result);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Field(d, IDC_WRITE_ADDR) + "|" + Field(d, IDC_E2_VALUE), "3D|55");
    DestroyWindow(d);
}

TEST(ParamDialogs, OkLeavesTheDigitsOrNothing) {
    const PARAM_CASE cases[] = {
        {"read data defaults", IDD_READ_DATA, IDC_FLASH_ADDR, nullptr, IDC_READ_COUNT, nullptr, "000020000004"},
        {"address of 7", IDD_READ_DATA, IDC_FLASH_ADDR, "0000200", IDC_READ_COUNT, nullptr, ""},
        {"count of 3", IDD_READ_DATA, IDC_FLASH_ADDR, nullptr, IDC_READ_COUNT, "004", ""},
        {"count of 5", IDD_READ_DATA, IDC_FLASH_ADDR, nullptr, IDC_READ_COUNT, "00040", ""},
        {"address of 20 is not cut to size", IDD_READ_DATA, IDC_FLASH_ADDR, "00002000000000000000", IDC_READ_COUNT,
         nullptr, ""},
        {"not hex is taken as typed", IDD_READ_DATA, IDC_FLASH_ADDR, "0000zz00", IDC_READ_COUNT, "0040",
         "0000zz000040"},
        {"read E2 defaults", IDD_READ_E2, IDC_E2_ADDR, nullptr, IDC_E2_VALUE, nullptr, "3D01"},
        {"read E2 without length", IDD_READ_E2, IDC_E2_ADDR, nullptr, IDC_E2_VALUE, "", ""},
        {"write defaults", IDD_WRITE_DATA, IDC_WRITE_ADDR, nullptr, IDC_E2_VALUE, nullptr, "3D55"},
        {"write 14 characters", IDD_WRITE_DATA, IDC_WRITE_ADDR, nullptr, IDC_E2_VALUE, "a5A5a5A5a5A5a5",
         "3Da5A5a5A5a5A5a5"},
        {"write 3 characters", IDD_WRITE_DATA, IDC_WRITE_ADDR, nullptr, IDC_E2_VALUE, "555", ""},
        {"write 16 characters", IDD_WRITE_DATA, IDC_WRITE_ADDR, nullptr, IDC_E2_VALUE, "A5A5A5A5A5A5A5A5", ""},
        {"write nothing", IDD_WRITE_DATA, IDC_WRITE_ADDR, nullptr, IDC_E2_VALUE, "", ""},
        {"write address of 1", IDD_WRITE_DATA, IDC_WRITE_ADDR, "3", IDC_E2_VALUE, nullptr, ""},
    };
    char result[DIALOG_RESULT_MAX];
    for (const PARAM_CASE& c : cases) {
        // Each case starts from "stale", so an empty result proves the dialog cleared the buffer
        // rather than leaving it alone.
        std::snprintf(result, DIALOG_RESULT_MAX, "%s", "stale");
        HWND d = OpenParamDialog(c.dialog, result);
        ASSERT_NE(d, nullptr) << c.name;
        if (c.first) SetDlgItemTextA(d, c.first_id, c.first);
        if (c.second) SetDlgItemTextA(d, c.second_id, c.second);
        // Simulates a click on OK by sending the dialog the WM_COMMAND that the button itself
        // would send.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(std::string(result), c.result) << c.name;
        EXPECT_FALSE(IsWindowVisible(d)) << c.name << ": OK ends the dialog";
        // Destroyed here whatever OK did, so no dialog outlives its case.
        DestroyWindow(d);
    }
}

TEST(ParamDialogs, CancelEmptiesTheResult) {
    char result[DIALOG_RESULT_MAX];
    for (int dialog : {IDD_READ_DATA, IDD_READ_E2, IDD_WRITE_DATA}) {
        // Seeded with text that would pass as a write result, so the check shows that Cancel
        // empties it anyway.
        std::snprintf(result, DIALOG_RESULT_MAX, "%s", "3D55");
        HWND d = OpenParamDialog(dialog, result);
        ASSERT_NE(d, nullptr);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(std::string(result), "") << dialog;
        EXPECT_FALSE(IsWindowVisible(d)) << dialog;
        DestroyWindow(d);
    }
}

}  // namespace
