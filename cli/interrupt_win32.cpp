/*
 * Handles the Windows console's Ctrl-C, Ctrl-Break and close events: the first sets the interrupt
 * flag, and a second ends the process with code 130.
 */
#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace {

std::atomic<int> g_interrupted{0};

BOOL WINAPI OnCtrl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (g_interrupted.exchange(1) != 0) ExitProcess(130);
            return TRUE;
        // FALSE hands any other event to the next handler in the chain.
        default:
            return FALSE;
    }
}

}  // namespace

void InstallInterruptHandlers() { SetConsoleCtrlHandler(OnCtrl, TRUE); }

bool InterruptRequested() { return g_interrupted.load() != 0; }

void ClearInterrupt() { g_interrupted.store(0); }
