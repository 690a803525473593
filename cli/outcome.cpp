/*
 * Maps how a port's run ended to an exit code and to the name used in its JSON report, and picks
 * the program's exit code from the codes of all ports.
 */
#include "cli/outcome.h"

int ExitCodeFor(CLI_OUTCOME outcome) {
    switch (outcome) {
        case CLI_OUTCOME::SUCCESS: return CLI_EXIT_OK;
        // Refused, gave up and out of step share the generic failure code 1; each other outcome
        // has a code of its own.
        case CLI_OUTCOME::DEVICE_REFUSED:
        case CLI_OUTCOME::GAVE_UP:
        case CLI_OUTCOME::OUT_OF_STEP: return CLI_EXIT_FAILED;
        case CLI_OUTCOME::NO_ANSWER: return CLI_EXIT_NO_ANSWER;
        case CLI_OUTCOME::PORT_FAILED: return CLI_EXIT_PORT;
        case CLI_OUTCOME::IMAGE_ERROR: return CLI_EXIT_IMAGE;
        case CLI_OUTCOME::INTERRUPTED: return CLI_EXIT_INTERRUPTED;
    }
    // Reached only for a value outside the enumerators, which then counts as a failure.
    return CLI_EXIT_FAILED;
}

const char* OutcomeName(CLI_OUTCOME outcome) {
    switch (outcome) {
        case CLI_OUTCOME::SUCCESS: return "ok";
        case CLI_OUTCOME::DEVICE_REFUSED: return "device_refused";
        case CLI_OUTCOME::GAVE_UP: return "gave_up";
        case CLI_OUTCOME::OUT_OF_STEP: return "out_of_step";
        case CLI_OUTCOME::NO_ANSWER: return "no_answer";
        case CLI_OUTCOME::PORT_FAILED: return "port_failed";
        case CLI_OUTCOME::IMAGE_ERROR: return "image_error";
        case CLI_OUTCOME::INTERRUPTED: return "interrupted";
    }
    return "failed";
}

int OverallExitCode(const std::vector<int>& port_codes) {
    for (int code : port_codes)
        if (code != CLI_EXIT_OK) return code;
    return CLI_EXIT_OK;
}
