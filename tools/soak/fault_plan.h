// One soak run drawn from the seed and the run's number: the image, the
// Data Size, and the faults the simulated loader injects. The same seed
// and number always give the same run, so any run can be replayed alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/loader_sim/loader_sim.h"

struct RUN_PLAN {
    int index = 0;
    uint64_t image_seed = 0;
    int image_size = 0;  // bytes, 0..8192
    int data_size = 20;  // bytes a packet, 20..256
    std::vector<SIM_FAULT> faults;
    // Sends the faults can spoil at most; a dropped line spoils every send
    // until the tool gives up.
    int fault_budget = 0;
};

constexpr int kMaxImageSize = 8 * 1024;

// `answer_wait_ms`: how long the tool waits for a write packet's answer,
// which the delays are drawn against (some shorter, most longer).
RUN_PLAN MakeRunPlan(uint64_t seed, int index, int answer_wait_ms);

std::vector<uint8_t> PlanImage(const RUN_PLAN& plan);

// The fault as loader_sim's --fault option takes it.
std::string FaultText(const SIM_FAULT& fault);

// One line: size, Data Size and faults, to replay a run by hand.
std::string DescribePlan(const RUN_PLAN& plan);
