// One soak run: a capture, a Firmware Upgrade against the simulated loader
// with the run's faults, and Continue Fw Upgrade after every reported
// failure until the image is complete or the bound is reached, each step
// checked against the image the loader holds.
//
// Threads: runs on the soak's main thread (the window's thread of the
// core); the simulator and the port's receive thread run their own.
#pragma once

#include <chrono>
#include <string>

#include "tools/loader_sim/loader_sim.h"
#include "tools/soak/fault_plan.h"

enum RUN_OUTCOME {
    RUN_SUCCESS,        // "Done! (success)" at once with the exact image, or an empty image refused to send
    RUN_RESUMED,        // failures reported, then finished exactly by Continue
    RUN_UNFINISHED,     // still failing after the bound of Continues
    RUN_BAD_PREFIX,     // a reported failure left the loader a wrong image
    RUN_WRONG_SUCCESS,  // "Done! (success)" with another image on the loader
    RUN_HANG,           // a run that did not stop within the tool's own bounds
    RUN_SETUP,          // the capture or the start failed
    RUN_OUTCOME_COUNT
};

const char* OutcomeName(RUN_OUTCOME outcome);

struct RUN_REPORT {
    RUN_OUTCOME outcome = RUN_SUCCESS;
    int continues = 0;
    long ticks = 0;
    double seconds = 0;
    std::string problem;  // what was wrong, for every outcome but the two good ones
};

struct SOAK_SETUP {
    LOADER_SIM* sim = nullptr;
    std::string image_path;
    std::chrono::microseconds tick{1000};
};

// The longest a run may take: the wall-clock bound of its longest step.
std::chrono::seconds RunWallBound(const RUN_PLAN& plan, std::chrono::microseconds tick);

RUN_REPORT RunPlan(const SOAK_SETUP& setup, const RUN_PLAN& plan);
