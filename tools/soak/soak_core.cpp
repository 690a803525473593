/*
 * Drives the tool's core without a window for the soak: one session and one port record, kept as
 * file-level state, play the window's part, and each Core call dispatches a window command, ticks
 * the timer or reads a pane. CoreOpen must come first, and CoreClose ends the session.
 */
#include "tools/soak/soak_core.h"

#include "sequencer/command_ids.h"
#include "sequencer/commands.h"
#include "sequencer/seqinfo.h"
#include "sequencer/session.h"
#include "sequencer/upgrade.h"
#include "serial/port.h"
#include "store/store.h"
#include "tests/support/host_headless.h"

#include <cstdio>

namespace {

TTYINFO* g_tty = nullptr;
SESSION g_session{};
// A reference into g_session, so CoreState reads the live sequencer fields.
SEQINFO& g_seq = g_session.seq;

}  // namespace

bool CoreOpen(const std::string& device_path, uint32_t rate) {
    headless::Reset();
    InitSession(&g_session, headless::Host());
    headless::Attach(&g_session);
    g_seq.log_to_file = 0;  // no trace file outside Windows
    // Any value but 1 fails the open.
    if (InitPortRecord(&g_tty) != 1) return false;
    std::snprintf(g_tty->device_path, DEVICE_PATH_MAX, "%s", device_path.c_str());
    g_tty->baud_rate = rate;
    SessionSetPort(&g_session, g_tty);
    return true;
}

void CoreClose() {
    // The session lets go of the port before the record is freed.
    SessionSetPort(&g_session, nullptr);
    if (g_tty != nullptr) FreePortRecord(g_tty);
    g_tty = nullptr;
    EndSession(&g_session);
}

void CoreCapture() { DispatchCommand(&g_session, BTN_CAP, 0); }

bool CoreStartUpgrade(const std::string& image_path, int data_size) {
    // The file choice is queued before "Find" is dispatched, and the size pane is set before the
    // upgrade command.
    headless::QueueFileChoice(image_path);
    DispatchCommand(&g_session, BTN_FIND, 0);
    headless::SetPane(EDIT_SIZE, std::to_string(data_size));
    DispatchCommand(&g_session, ID_FWUG_INPROCESS, 0);
    return headless::TimerRunning();
}

void CoreContinue() { DispatchCommand(&g_session, IDM_CONTINUE_FWUG, 0); }

bool CoreRunning() { return headless::TimerRunning(); }

void CoreTick() { headless::Tick(1); }

void CoreForceStop() {
    DispatchCommand(&g_session, IDM_TIMER_STOP, 0);
    ClosePort(g_tty);
    // The sequencer is left in ST_RESET, whatever step it stopped in.
    g_seq.seq_state = ST_RESET;
}

std::string CoreDebugText() { return headless::Pane(EDIT_DEBUG); }
std::string CoreRecvText() { return headless::Pane(EDIT_RECV); }

CORE_STATE CoreState() {
    return CORE_STATE{g_seq.file_offset, g_seq.file_size, g_seq.chunk_size, g_seq.fail_count, g_seq.total_fail};
}

uint8_t CoreFiller() { return PACKET_FILLER; }
