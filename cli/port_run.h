// One command on one port: its own session, port record and receive
// thread, driven by a tick loop of its own, and the report of how it went.
//
// Threads: RunPort runs on the port's own thread (one per port) and owns
// everything it creates; it runs the session, every tick of the sequencer,
// the sends and the drain of the port after them. The port record's
// receive thread only fills the response hand-over and then wakes the
// port's thread (PortReceived). Several RunPort calls run side by side.
//
// The port's thread sleeps between ticks on the host's condition variable:
// until the next tick, or, while the sequencer only counts a wait down,
// until the tick that ends the wait (the ticks in between are counted down
// at once on waking); bytes arriving wake it early. An idle port costs a
// wake-up per wait and the receive thread's blocked poll.
#pragma once

#include <atomic>
#include <string>

#include "cli/cli_options.h"
#include "cli/port_host.h"
#include "cli/port_names.h"
#include "cli/port_report.h"

struct IMAGE;

struct PORT_JOB {
    const CLI_OPTIONS* options = nullptr;
    RESOLVED_PORT port;
    uint32_t baud = 0;
    const IMAGE* image = nullptr;     // upgrade: read and hashed once by the caller
    std::string state_folder;         // upgrade: where resume points are kept; "" none
    SHARED_OUTPUT* shared = nullptr;
    PORT_PROGRESS* progress = nullptr;
};

// A tick of the window's timer.
constexpr std::chrono::microseconds TICK_PERIOD{5000};
// The longest sleep of the tick loop, so an interrupt is seen in time.
constexpr std::chrono::milliseconds INTERRUPT_LOOK{50};
// Under fast timing a request waits at least this many ticks (200 ms) for
// its answer, counted from when the request has left the port. The wait
// ends when the answer is in, so only a silent device pays it. A floor
// beyond the window's counts is still needed where the port cannot tell
// when the bytes have left (a pseudo-terminal, Wine's COM ports on one, a
// USB adapter's own buffer): there the countdown starts while the request
// is still on the line.
constexpr int32_t FAST_WAIT_TICKS_MIN = 40;

// Runs the command to its end, or until InterruptRequested(); the port is
// released before it returns.
PORT_REPORT RunPort(const PORT_JOB& job);
