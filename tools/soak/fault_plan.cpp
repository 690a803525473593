#include "tools/soak/fault_plan.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// SplitMix64: small, and the same numbers on every platform.
struct Rng {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Between(int lo, int hi) {  // both ends included
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
};

// Error codes of the table and some outside it, but not 0x26, which a
// loader sends only for a packet it holds already (the resend-26 fault).
constexpr int kErrorCodes[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x09, 0x21, 0x22, 0x23, 0x24,
                               0x25, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x01, 0x07, 0x2C, 0xFF};

int DrawDataSize(Rng& rng) {
    if (rng.Chance(10)) return 20;
    if (rng.Chance(10)) return 256;
    return rng.Between(20, 256);
}

int DrawImageSize(Rng& rng, int data_size) {
    int roll = rng.Between(1, 100);
    if (roll <= 5) return 0;
    if (roll <= 25) return data_size * rng.Between(1, kMaxImageSize / data_size);  // whole packets
    if (roll <= 35) return rng.Between(1, data_size + 1);                          // one packet, or just over
    return rng.Between(1, kMaxImageSize);
}

void AddFault(RUN_PLAN& plan, int kind, int value, int sequence, int skip, int times) {
    SIM_FAULT f;
    f.kind = kind;
    f.value = value;
    f.command = 0x41;
    f.sequence = sequence;
    f.skip = skip;
    f.times = times;
    plan.faults.push_back(f);
    // A dropped line gets no answer to any send until the tool gives up:
    // the first send, four resends, ten more after pauses.
    plan.fault_budget += kind == SIM_FAULT_DROP_LINE ? 15 : times;
}

void DrawFaults(Rng& rng, RUN_PLAN& plan, int answer_wait_ms) {
    int packets = (plan.image_size + plan.data_size - 1) / plan.data_size;
    if (packets == 0 || rng.Chance(15)) return;
    int count = rng.Between(1, 6);
    bool dropped = false;
    // An answer held back past the tool's wait may be taken for a later
    // packet's. A late acknowledgement names its own packet and fails there;
    // a late 0x26 names none, so no packet number gets both.
    std::set<int> delayed, resend26;
    for (int i = 0; i < count; ++i) {
        int sequence = rng.Between(0, packets - 1) & 0xFF;
        // A skip lets the first sends pass: it matters for a packet sent
        // again, or for a number the image reaches twice.
        int skip = rng.Chance(85) ? 0 : rng.Between(1, 2);
        int roll = rng.Between(1, 100);
        if (roll <= 18) {
            // Up to 16: past the four resends, through pauses, to giving up.
            AddFault(plan, SIM_FAULT_SILENT, 0, sequence, skip, rng.Chance(70) ? rng.Between(1, 3) : rng.Between(4, 16));
        } else if (roll <= 33) {
            // Five or six in a row stop the run at MAXFAIL.
            int code = kErrorCodes[rng.Between(0, static_cast<int>(std::size(kErrorCodes)) - 1)];
            AddFault(plan, SIM_FAULT_ERROR, code, sequence, skip, rng.Chance(60) ? rng.Between(1, 3) : rng.Between(5, 6));
        } else if (roll <= 41) {
            // The previous packet's number, or one far off; never a number
            // the tool is about to send, which a late answer could fit.
            AddFault(plan, SIM_FAULT_WRONG_ACK, rng.Chance(50) ? -1 : 128, sequence, skip, rng.Between(1, 2));
        } else if (roll <= 48) {
            AddFault(plan, SIM_FAULT_BAD_CRC, 0, sequence, skip, rng.Between(1, 2));
        } else if (roll <= 56) {
            AddFault(plan, SIM_FAULT_LONG, rng.Between(30, 160), sequence, skip, rng.Between(1, 2));
        } else if (roll <= 64) {
            AddFault(plan, SIM_FAULT_SPLIT, rng.Between(2, 6), sequence, skip, rng.Between(1, 2));
        } else if (roll <= 75) {
            if (resend26.count(sequence)) continue;
            delayed.insert(sequence);
            int delay_ms = std::max(1, answer_wait_ms * rng.Between(10, 300) / 100);
            AddFault(plan, SIM_FAULT_DELAY, delay_ms, sequence, skip, rng.Between(1, 2));
        } else if (roll <= 85) {
            if (dropped) continue;
            dropped = true;
            AddFault(plan, SIM_FAULT_DROP_LINE, 0, sequence, skip, 1);
        } else {
            if (delayed.count(sequence)) continue;
            resend26.insert(sequence);
            // The answer to the packet is lost, so it comes again; the
            // loader holds it and says so with 0x26.
            AddFault(plan, SIM_FAULT_SILENT, 0, sequence, skip, 1);
            AddFault(plan, SIM_FAULT_RESEND_26, 0, sequence, 0, 1);
        }
    }
}

const char* KindName(int kind) {
    switch (kind) {
    case SIM_FAULT_SILENT: return "silent";
    case SIM_FAULT_ERROR: return "error";
    case SIM_FAULT_WRONG_ACK: return "wrong-ack";
    case SIM_FAULT_BAD_CRC: return "bad-crc";
    case SIM_FAULT_LONG: return "long";
    case SIM_FAULT_SPLIT: return "split";
    case SIM_FAULT_DELAY: return "delay";
    case SIM_FAULT_DROP_LINE: return "drop";
    case SIM_FAULT_STALL: return "stall";
    case SIM_FAULT_RESEND_26: return "resend-26";
    default: return "?";
    }
}

}  // namespace

RUN_PLAN MakeRunPlan(uint64_t seed, int index, int answer_wait_ms) {
    Rng rng{seed * 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(index) + 1) * 0xD1B54A32D192ED03ULL};
    RUN_PLAN plan;
    plan.index = index;
    plan.image_seed = rng.Next();
    plan.data_size = DrawDataSize(rng);
    plan.image_size = DrawImageSize(rng, plan.data_size);
    DrawFaults(rng, plan, answer_wait_ms);
    return plan;
}

std::vector<uint8_t> PlanImage(const RUN_PLAN& plan) {
    Rng rng{plan.image_seed};
    std::vector<uint8_t> image(static_cast<size_t>(plan.image_size));
    for (uint8_t& b : image) b = static_cast<uint8_t>(rng.Next());
    return image;
}

std::string FaultText(const SIM_FAULT& fault) {
    char text[96];
    if (fault.kind == SIM_FAULT_ERROR)
        std::snprintf(text, sizeof text, "%s=%X", KindName(fault.kind), static_cast<unsigned>(fault.value));
    else if (fault.value != 0)
        std::snprintf(text, sizeof text, "%s=%d", KindName(fault.kind), fault.value);
    else
        std::snprintf(text, sizeof text, "%s", KindName(fault.kind));
    std::string out = text;
    if (fault.command >= 0) {
        std::snprintf(text, sizeof text, ",cmd=%02X", static_cast<unsigned>(fault.command));
        out += text;
    }
    if (fault.sequence >= 0) out += ",seq=" + std::to_string(fault.sequence);
    out += ",times=" + std::to_string(fault.times);
    if (fault.skip != 0) out += ",skip=" + std::to_string(fault.skip);
    return out;
}

std::string DescribePlan(const RUN_PLAN& plan) {
    std::string out = "run " + std::to_string(plan.index) + ": " + std::to_string(plan.image_size) +
                      " bytes, Data Size " + std::to_string(plan.data_size);
    if (plan.faults.empty()) return out + ", no fault";
    out += ", faults";
    for (const SIM_FAULT& f : plan.faults) out += " " + FaultText(f);
    return out;
}
