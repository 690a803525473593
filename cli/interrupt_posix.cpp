#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/interrupt.h"

namespace {

// Lock-free, so the handler may touch it.
std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int) {
    if (g_interrupted.exchange(1) != 0) _exit(130);
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume; the run loop notices the flag itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return g_interrupted.load() != 0; }

void ClearInterrupt() { g_interrupted.store(0); }
