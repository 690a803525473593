// One command on one port: its own session, port record and receive
// thread, driven by a tick loop of its own, and the report of how it went.
//
// Threads: RunPort runs on the port's own thread (one per port) and owns
// everything it creates; the port record's receive thread only fills the
// response hand-over. Several RunPort calls run side by side.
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

// A tick of the window's timer, and how often fast timing looks for a
// complete answer between ticks.
constexpr std::chrono::microseconds TICK_PERIOD{5000};
constexpr std::chrono::microseconds ANSWER_POLL{500};

// Runs the command to its end, or until InterruptRequested(); the port is
// released before it returns.
PORT_REPORT RunPort(const PORT_JOB& job);
