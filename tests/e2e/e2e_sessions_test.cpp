// Two sessions of the core in one process at the same time, each on a
// thread of its own that drives its own ticks, each against its own
// simulated loader, upgrading two different images. Both images arrive byte
// for byte, and every pane, trace and result of each session is what a lone
// run of the same upgrade leaves.
//
// Threads: the test's thread sets each lane up and takes it down; while the
// two lane threads run, each is the only one to touch its lane (its session,
// host and port record), besides the receive thread of its port.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sequencer/command_ids.h"
#include "sequencer/commands.h"
#include "sequencer/session.h"
#include "serial/port.h"
#include "store/paths.h"
#include "tests/support/host_headless.h"
#include "tests/support/temp_folder.h"
#include "tools/loader_sim/loader_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

struct UPGRADE {
    const char* name;
    std::vector<uint8_t> image;
    const char* data_size;
};

// What a run leaves behind, to compare a shared run with a lone one.
struct OUTCOME {
    std::map<int, std::string> panes;
    std::string trace;
    std::vector<RUN_RESULT> results;
    std::vector<uint8_t> delivered;
    int ticks = 0;
};

bool SameResults(const std::vector<RUN_RESULT>& a, const std::vector<RUN_RESULT>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const RUN_RESULT& x = a[i];
        const RUN_RESULT& y = b[i];
        if (x.operation != y.operation || x.outcome != y.outcome || x.error_kind != y.error_kind ||
            x.device_code != y.device_code || x.packets_sent != y.packets_sent || x.resends != y.resends ||
            x.pauses != y.pauses || x.bytes_accepted != y.bytes_accepted)
            return false;
    }
    return true;
}

// One session with everything it runs on: its host, its port record, its
// simulated loader and a folder of its own for the image and the trace.
class LANE {
public:
    LANE(const UPGRADE& upgrade, const TempFolder& folder) : upgrade_(upgrade) {
        const std::string name = upgrade.name;
        link_ = "/tmp/tessmar-sessions-" + std::to_string(getpid()) + "-" + name;
        image_path_ = folder.file(name + ".enc");
        drive_ = folder.file(name + "-drive");
        std::ofstream(image_path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(upgrade.image.data()), static_cast<std::streamsize>(upgrade.image.size()));
    }

    // A fresh loader, host, session and record; the trace file holding only
    // a Destination, behind which the trace runs.
    bool SetUp() {
        SIM_OPTIONS options;
        options.link_path = link_;
        sim_ = SimStart(options);
        if (sim_ == nullptr) return false;
        headless::Init(&host_);
        InitSession(&session_, &host_.host);
        headless::Attach(&host_, &session_);
        SetDriveRoot(&session_.store.paths, drive_.c_str());
        std::filesystem::create_directories(std::filesystem::path(session_.store.paths.trace_file).parent_path());
        std::ofstream(session_.store.paths.trace_file, std::ios::trunc) << "0000000";
        if (InitPortRecord(&tty_) != 1) return false;
        std::snprintf(tty_->device_path, DEVICE_PATH_MAX, "%s", link_.c_str());
        SessionSetPort(&session_, tty_);
        return true;
    }

    // On the lane's own thread: "Find Enc File", the Data Size, "Firmware
    // Upgrade", then a tick every 5 ms until the run stops. After a tick
    // that sent a packet the next one waits until the answer is in, so on a
    // busy machine the countdown never outruns the simulator: a resend
    // would make the run differ from the lone one for no fault of its own.
    void Run() {
        headless::QueueFileChoice(&host_, image_path_);
        DispatchCommand(&session_, BTN_FIND, 0);
        headless::SetPane(&host_, EDIT_SIZE, upgrade_.data_size);
        DispatchCommand(&session_, ID_FWUG_INPROCESS, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        auto next = Clock::now();
        while (headless::TimerRunning(&host_) && Clock::now() < deadline) {
            const int32_t sent = session_.stats.packets_sent;
            headless::Tick(&host_, 1);
            ++outcome_.ticks;
            if (session_.stats.packets_sent != sent) AwaitAcknowledgement();
            next += std::chrono::milliseconds(5);
            auto now = Clock::now();
            if (next < now) next = now;
            std::this_thread::sleep_until(next);
        }
    }

    // What the run left; the lane is taken down.
    OUTCOME TearDown() {
        SessionSetPort(&session_, nullptr);
        FreePortRecord(tty_);
        tty_ = nullptr;
        EndSession(&session_);
        outcome_.panes = host_.panes;
        outcome_.results = host_.results;
        std::ifstream in(session_.store.paths.trace_file, std::ios::binary);
        outcome_.trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        outcome_.delivered = SimImage(sim_);
        SimStop(sim_);
        sim_ = nullptr;
        OUTCOME done = outcome_;
        outcome_ = OUTCOME{};
        return done;
    }

    bool Stopped() const { return !host_.timer; }

private:
    // The loader acknowledges a write packet with 23 bytes.
    void AwaitAcknowledgement() {
        const auto limit = Clock::now() + std::chrono::seconds(2);
        while (ResponseCount(tty_) < kAckLength && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static constexpr int32_t kAckLength = 23;

    UPGRADE upgrade_;
    std::string link_, image_path_, drive_;
    LOADER_SIM* sim_ = nullptr;
    HEADLESS host_;
    SESSION session_{};
    TTYINFO* tty_ = nullptr;
    OUTCOME outcome_;
};

std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * (131 + 2 * seed) + seed * 17 + i / 256) & 0xFF);
    return bytes;
}

// The image as the loader holds it: the file, then erased filler up to a
// whole number of packets.
std::vector<uint8_t> Delivered(std::vector<uint8_t> image, size_t chunk) {
    image.resize((image.size() + chunk - 1) / chunk * chunk, 0xFF);
    return image;
}

TEST(TwoSessions, UpgradeAtTheSameTimeAsEachAlone) {
    TempFolder folder;
    const UPGRADE upgrades[2] = {
        {"first", Pattern(2000, 1), "256"},
        {"second", Pattern(1500, 2), "60"},
    };
    LANE first(upgrades[0], folder);
    LANE second(upgrades[1], folder);
    LANE* lanes[2] = {&first, &second};

    OUTCOME alone[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(lanes[i]->SetUp());
        lanes[i]->Run();
        ASSERT_TRUE(lanes[i]->Stopped()) << upgrades[i].name << " did not stop";
        alone[i] = lanes[i]->TearDown();
    }

    for (LANE* lane : lanes) ASSERT_TRUE(lane->SetUp());
    std::thread one([&] { first.Run(); });
    std::thread two([&] { second.Run(); });
    one.join();
    two.join();
    OUTCOME together[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(lanes[i]->Stopped()) << upgrades[i].name << " did not stop";
        together[i] = lanes[i]->TearDown();
    }

    const size_t chunks[2] = {256, 60};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(upgrades[i].name);
        const std::vector<uint8_t> expected = Delivered(upgrades[i].image, chunks[i]);
        EXPECT_EQ(alone[i].delivered, expected);
        EXPECT_EQ(together[i].delivered, expected);
        EXPECT_EQ(together[i].panes, alone[i].panes);
        EXPECT_EQ(together[i].trace, alone[i].trace);
        EXPECT_NE(alone[i].trace.find("Start"), std::string::npos);
        EXPECT_TRUE(SameResults(together[i].results, alone[i].results));
        ASSERT_EQ(together[i].results.size(), 1u);
        const RUN_RESULT& r = together[i].results[0];
        EXPECT_EQ(r.operation, ID_FWUG_INPROCESS);
        EXPECT_EQ(r.outcome, RUN_OUTCOME::SUCCESS);
        EXPECT_EQ(r.bytes_accepted, static_cast<int32_t>(upgrades[i].image.size()));
        EXPECT_EQ(r.packets_sent, static_cast<int32_t>(expected.size() / chunks[i]));
        EXPECT_EQ(r.resends, 0);
        // The same ticks per packet as alone: a write packet and its answer take 22.
        EXPECT_EQ(together[i].ticks, alone[i].ticks);
    }
    EXPECT_NE(together[0].panes[EDIT_DEBUG], together[1].panes[EDIT_DEBUG]);
}

}  // namespace
