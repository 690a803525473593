#include "tools/soak/soak_core.h"

#include "app/commands.h"
#include "app/host.h"
#include "resources/resource_ids.h"
#include "sequencer/seqinfo.h"
#include "sequencer/upgrade.h"
#include "serial/port.h"
#include "store/store.h"
#include "tests/support/host_headless.h"

#include <cstdio>

namespace {

TTYINFO* g_tty = nullptr;

}  // namespace

bool CoreOpen(const std::string& device_path, uint32_t rate) {
    headless::Reset();
    FileInit();
    InitSeqInfo();
    g_seq.log_to_file = 0;  // no trace file outside Windows
    if (InitPortRecord(&g_tty) != 1) return false;
    std::snprintf(g_tty->device_path, DEVICE_PATH_MAX, "%s", device_path.c_str());
    g_tty->baud_rate = rate;
    HostSetPortRecord(g_tty);
    return true;
}

void CoreClose() {
    HostSetPortRecord(nullptr);
    if (g_tty != nullptr) FreePortRecord(g_tty);
    g_tty = nullptr;
    FileClose();
}

void CoreCapture() { DispatchCommand(BTN_CAP, 0); }

bool CoreStartUpgrade(const std::string& image_path, int data_size) {
    headless::QueueFileChoice(image_path);
    DispatchCommand(BTN_FIND, 0);
    headless::SetPane(EDIT_SIZE, std::to_string(data_size));
    DispatchCommand(ID_FWUG_INPROCESS, 0);
    return headless::TimerRunning();
}

void CoreContinue() { DispatchCommand(IDM_CONTINUE_FWUG, 0); }

bool CoreRunning() { return headless::TimerRunning(); }

void CoreTick() { headless::Tick(1); }

void CoreForceStop() {
    DispatchCommand(IDM_TIMER_STOP, 0);
    ClosePort(g_tty);
    g_seq.seq_state = ST_RESET;
}

std::string CoreDebugText() { return headless::Pane(EDIT_DEBUG); }
std::string CoreRecvText() { return headless::Pane(EDIT_RECV); }

CORE_STATE CoreState() {
    return CORE_STATE{g_seq.file_offset, g_seq.file_size, g_seq.chunk_size, g_seq.fail_count, g_seq.total_fail};
}

uint8_t CoreFiller() { return PACKET_FILLER; }
