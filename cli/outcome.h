// How a run on one port ended, and the exit code the command line gives
// for it.
#pragma once

#include <vector>

enum class CLI_OUTCOME {
    SUCCESS,
    DEVICE_REFUSED,  // the device answered with an error report that fails the operation
    GAVE_UP,         // MAXFAIL consecutive failures, or the pauses exhausted
    OUT_OF_STEP,     // a 0x26 answer to a packet's first send
    NO_ANSWER,       // not one byte from the device in the whole run
    PORT_FAILED,     // the port could not be opened
    IMAGE_ERROR,     // image missing, unreadable, or changed during the run
    INTERRUPTED,     // Ctrl-C or SIGTERM
};

enum CLI_EXIT : int {
    CLI_EXIT_OK = 0,
    CLI_EXIT_FAILED = 1,
    CLI_EXIT_USAGE = 2,
    CLI_EXIT_PORT = 3,
    CLI_EXIT_NO_ANSWER = 4,
    CLI_EXIT_IMAGE = 5,
    CLI_EXIT_INTERRUPTED = 130,
};

int ExitCodeFor(CLI_OUTCOME outcome);

// The error kind of the JSON object: "device_refused", "gave_up", ...;
// "ok" for SUCCESS.
const char* OutcomeName(CLI_OUTCOME outcome);

// The program's exit code for the ports' codes in the order the ports were
// given: the first that is not 0, else 0.
int OverallExitCode(const std::vector<int>& port_codes);
