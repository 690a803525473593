#include "tools/soak/soak_run.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "tools/soak/soak_core.h"

namespace {

using Clock = std::chrono::steady_clock;

// A write packet's cycle: the building tick, 20 ticks of waiting, the
// evaluation tick; a pause 12 ticks. Without an accepted packet the tool
// gives up after 15 sends and 10 pauses, so no step of a run can take more
// than this per packet still to send.
constexpr long kPacketCycleTicks = 22;
constexpr long kMostTicksPerPacket = 15 * kPacketCycleTicks + 10 * 12;
constexpr long kSpareTicks = 1000;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

long PacketsLeft(const RUN_PLAN& plan, int offset) {
    long left = plan.image_size - offset;
    return left <= 0 ? 1 : (left + plan.data_size - 1) / plan.data_size + 1;
}

long TickBound(const RUN_PLAN& plan, int offset) { return PacketsLeft(plan, offset) * kMostTicksPerPacket + kSpareTicks; }

std::chrono::seconds WallBound(long ticks, std::chrono::microseconds tick) {
    // Late ticks are not caught up, so a busy machine stretches the ticks.
    return std::chrono::duration_cast<std::chrono::seconds>(3 * ticks * tick) + std::chrono::seconds(30);
}

// Ticks every `tick` while the timer runs, like the window's timer: a late
// tick is not caught up. false when the run did not stop within its bounds.
bool RunTicks(std::chrono::microseconds tick, long max_ticks, long* ticks) {
    auto deadline = Clock::now() + WallBound(max_ticks, tick);
    auto next = Clock::now();
    long ran = 0;
    while (CoreRunning()) {
        if (ran >= max_ticks || Clock::now() > deadline) {
            *ticks += ran;
            return false;
        }
        CoreTick();
        ++ran;
        next += tick;
        auto now = Clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    *ticks += ran;
    return true;
}

// Answers still queued from the run before are let out first, so that
// none of them lands in this run's first exchange.
void WaitQuiet(LOADER_SIM* sim) {
    auto deadline = Clock::now() + std::chrono::seconds(3);
    while (SimPendingBytes(sim) > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

// The image as the loader must hold it: the file, then filler up to a
// whole number of packets.
std::vector<uint8_t> Delivered(std::vector<uint8_t> image, int data_size) {
    size_t chunk = static_cast<size_t>(data_size);
    image.resize((image.size() + chunk - 1) / chunk * chunk, CoreFiller());
    return image;
}

std::string Difference(const std::vector<uint8_t>& stored, const std::vector<uint8_t>& delivered) {
    if (stored.size() != delivered.size())
        return "the loader holds " + std::to_string(stored.size()) + " bytes, not the " +
               std::to_string(delivered.size()) + " of the image";
    size_t at = static_cast<size_t>(std::mismatch(stored.begin(), stored.end(), delivered.begin()).first - stored.begin());
    return "the loader's image differs from byte " + std::to_string(at) + " on";
}

std::string Figures(const CORE_STATE& s) {
    return "offset " + std::to_string(s.file_offset) + " of " + std::to_string(s.file_size) + ", fail_count " +
           std::to_string(s.fail_count) + ", total_fail " + std::to_string(s.total_fail);
}

// Where a reported failure leaves the loader: a prefix of the image in
// whole packets, at most one packet beyond what the tool counts as
// accepted (a packet stored whose answer was lost). "" when it is so.
std::string PrefixFault(LOADER_SIM* sim, const std::vector<uint8_t>& delivered, int images_before,
                        const RUN_PLAN& plan) {
    CORE_STATE state = CoreState();
    int images = SimImagesBegun(sim) - images_before;
    if (images > 1) return std::to_string(images) + " images begun";
    std::vector<uint8_t> stored = images == 0 ? std::vector<uint8_t>{} : SimImage(sim);
    size_t offset = static_cast<size_t>(state.file_offset);
    if (stored.size() % static_cast<size_t>(plan.data_size) != 0 || stored.size() > delivered.size() ||
        !std::equal(stored.begin(), stored.end(), delivered.begin()))
        return "the loader holds " + std::to_string(stored.size()) + " bytes that are not a prefix of the image";
    if (stored.size() < offset || stored.size() > offset + static_cast<size_t>(plan.data_size))
        return "the loader holds " + std::to_string(stored.size()) + " bytes; the tool counts " + Figures(state);
    return "";
}

// The capture waits only 4 ticks for its answer: at the window's 5 ms
// tick at least, and again on a busy machine, as a technician would.
bool Capture(std::chrono::microseconds tick, long* ticks) {
    tick = std::max<std::chrono::microseconds>(tick, std::chrono::milliseconds(5));
    for (int attempt = 0; attempt < 10; ++attempt) {
        CoreCapture();
        if (!RunTicks(tick, 200, ticks)) CoreForceStop();
        if (EndsWith(CoreDebugText(), "Captured\r\n")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}


}  // namespace

const char* OutcomeName(RUN_OUTCOME outcome) {
    static const char* const kNames[] = {"success", "resumed", "unfinished", "bad_prefix",
                                         "wrong_success", "hang", "setup"};
    return outcome < RUN_OUTCOME_COUNT ? kNames[outcome] : "?";
}

std::chrono::seconds RunWallBound(const RUN_PLAN& plan, std::chrono::microseconds tick) {
    return WallBound(TickBound(plan, 0), tick);
}

RUN_REPORT RunPlan(const SOAK_SETUP& setup, const RUN_PLAN& plan) {
    RUN_REPORT report;
    auto start = Clock::now();
    auto finish = [&](RUN_OUTCOME outcome, const std::string& problem) {
        report.outcome = outcome;
        report.problem = problem;
        report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return report;
    };
    LOADER_SIM* sim = setup.sim;
    SimClearFaults(sim);
    WaitQuiet(sim);
    SimClearLog(sim);

    std::vector<uint8_t> image = PlanImage(plan);
    if (!WriteImage(setup.image_path, image)) return finish(RUN_SETUP, "cannot write " + setup.image_path);
    const std::vector<uint8_t> delivered = Delivered(image, plan.data_size);

    // The loader begins a new image with the next packet 0.
    if (!Capture(setup.tick, &report.ticks)) return finish(RUN_SETUP, "no capture: " + CoreDebugText());
    const int images_before = SimImagesBegun(sim);
    const size_t frames_before = SimReceivedCount(sim);

    for (const SIM_FAULT& f : plan.faults) SimAddFault(sim, f);
    if (!CoreStartUpgrade(setup.image_path, plan.data_size))
        return finish(RUN_SETUP, "the upgrade did not start: " + CoreRecvText());

    // Each Continue gets one try at the packet where the last step stopped,
    // since the failure counters stay; faults are finite, so a bound of
    // their budget is enough, and some more for a busy machine.
    const int max_continues = plan.fault_budget + 10;
    for (;;) {
        if (!RunTicks(setup.tick, TickBound(plan, CoreState().file_offset), &report.ticks)) {
            std::string at = Figures(CoreState());
            CoreForceStop();
            return finish(RUN_HANG, "still running after its bound, " + at);
        }
        if (plan.image_size == 0) {
            // Nothing to send: the tool says so and sends no packet.
            bool said = CoreRecvText().find("Firmware upgrade complete, select the 'G' (go) cmd.") != std::string::npos;
            if (said && SimReceivedCount(sim) == frames_before && SimImagesBegun(sim) == images_before)
                return finish(RUN_SUCCESS, "");
            return finish(RUN_SETUP, "empty image: " + CoreRecvText());
        }
        if (EndsWith(CoreDebugText(), "Done! (success)\r\n")) {
            std::vector<uint8_t> stored = SimImage(sim);
            if (SimImagesBegun(sim) != images_before + 1)
                return finish(RUN_WRONG_SUCCESS, "\"Done! (success)\" without an image begun on the loader");
            if (stored != delivered)
                return finish(RUN_WRONG_SUCCESS, "\"Done! (success)\", but " + Difference(stored, delivered));
            return finish(report.continues == 0 ? RUN_SUCCESS : RUN_RESUMED, "");
        }
        std::string prefix = PrefixFault(sim, delivered, images_before, plan);
        if (!prefix.empty()) return finish(RUN_BAD_PREFIX, prefix);
        if (report.continues == max_continues)
            return finish(RUN_UNFINISHED, "no success after " + std::to_string(max_continues) + " Continues, " +
                                              Figures(CoreState()));
        ++report.continues;
        CoreContinue();
        // A port that cannot be opened yet (the line's link being
        // renewed) is one more Continue later.
        if (!CoreRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
