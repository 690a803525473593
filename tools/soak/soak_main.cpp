// tessmar_soak: complete firmware upgrades against the simulated loader
// with random faults, each checked against the image the loader holds.
//
// Processes and threads: the parent only supervises. It starts a worker
// process that runs the upgrades one after another (its main thread plays
// the window's thread of the core; the simulator and the port's receive
// thread run beside it) and reports each run on a pipe. A worker that dies
// counts a crash, one that stays silent past the run's bound is killed and
// counts a hang; either way a new worker goes on with the next run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/soak/fault_plan.h"
#include "tools/soak/soak_core.h"
#include "tools/soak/soak_run.h"

namespace {

using Clock = std::chrono::steady_clock;

struct OPTIONS {
    uint64_t seed = 1;
    int first = 0;
    int runs = 100;
    std::chrono::microseconds tick{1000};
    uint32_t rate = 56000;  // the window's when no profile holds one
    bool pace = false;
    bool verbose = false;
    std::vector<SIM_FAULT> also;  // added to every run's faults
};

void Usage() {
    fprintf(stderr,
            "usage: tessmar_soak [options]\n"
            "  --seed N      the runs drawn (default 1)\n"
            "  --runs N      how many upgrades (default 100)\n"
            "  --first N     number of the first run, to replay one (default 0)\n"
            "  --tick-us N   the sequencer's tick in microseconds (default 1000; the window's is 5000)\n"
            "  --rate N      the port's bit/s (default 56000, the window's first)\n"
            "  --pace        the simulator keeps to the line's character rate\n"
            "  --also FAULT  add a fault to every run, as loader_sim --fault takes it (repeatable);\n"
            "                e.g. error=26,cmd=41,seq=1 shows what an unfounded 0x26 does\n"
            "  --verbose     one line for every run\n");
}

bool ParseNumber(const char* text, long long low, long long high, long long* value) {
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

bool ParseOptions(int argc, char** argv, OPTIONS* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        long long v = 0;
        bool has_value = i + 1 < argc;
        if (arg == "--seed" && has_value && ParseNumber(argv[++i], 0, INT64_MAX, &v)) {
            options->seed = static_cast<uint64_t>(v);
        } else if (arg == "--runs" && has_value && ParseNumber(argv[++i], 1, 10'000'000, &v)) {
            options->runs = static_cast<int>(v);
        } else if (arg == "--first" && has_value && ParseNumber(argv[++i], 0, 1'000'000'000, &v)) {
            options->first = static_cast<int>(v);
        } else if (arg == "--tick-us" && has_value && ParseNumber(argv[++i], 100, 100'000, &v)) {
            options->tick = std::chrono::microseconds(v);
        } else if (arg == "--also" && has_value) {
            SIM_FAULT fault;
            if (!SimParseFault(argv[++i], &fault)) return false;
            options->also.push_back(fault);
        } else if (arg == "--rate" && has_value && ParseNumber(argv[++i], 50, 4'000'000, &v)) {
            options->rate = static_cast<uint32_t>(v);
        } else if (arg == "--pace") {
            options->pace = true;
        } else if (arg == "--verbose") {
            options->verbose = true;
        } else {
            return false;
        }
    }
    return true;
}

int AnswerWaitMs(const OPTIONS& options) {
    return static_cast<int>(20 * options.tick.count() / 1000);
}

// ---- worker ----

// One line on the pipe; line ends inside (from pane texts) become blanks.
void Say(int fd, const std::string& line) {
    std::string text = line;
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    text += '\n';
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Runs [from, end) and reports each on `fd`: "start I SECONDS", then
// "problem I TEXT" when there is one, then "end I OUTCOME CONTINUES TICKS MS".
int Worker(const OPTIONS& options, const std::string& dir, int from, int end, int fd) {
    SIM_OPTIONS sim_options;
    sim_options.link_path = dir + "/line";
    sim_options.pace = options.pace;
    LOADER_SIM* sim = SimStart(sim_options);
    if (sim == nullptr) {
        fprintf(stderr, "tessmar_soak: no pseudo-terminal\n");
        return 1;
    }
    if (!CoreOpen(SimDevicePath(sim), options.rate)) {
        fprintf(stderr, "tessmar_soak: no port record\n");
        SimStop(sim);
        return 1;
    }
    SOAK_SETUP setup;
    setup.sim = sim;
    setup.image_path = dir + "/image.enc";
    setup.tick = options.tick;
    for (int i = from; i < end; ++i) {
        RUN_PLAN plan = MakeRunPlan(options.seed, i, AnswerWaitMs(options));
        for (const SIM_FAULT& f : options.also) {
            plan.faults.push_back(f);
            plan.fault_budget += f.times == 0 ? 15 : f.times;
        }
        Say(fd, "start " + std::to_string(i) + " " + std::to_string(RunWallBound(plan, options.tick).count()));
        RUN_REPORT r = RunPlan(setup, plan);
        if (!r.problem.empty()) Say(fd, "problem " + std::to_string(i) + " " + DescribePlan(plan) + ": " + r.problem);
        char line[160];
        snprintf(line, sizeof line, "end %d %s %d %ld %ld", i, OutcomeName(r.outcome), r.continues, r.ticks,
                 static_cast<long>(r.seconds * 1000));
        Say(fd, line);
        if (options.verbose) {
            snprintf(line, sizeof line, ": %s, %d Continues, %ld ticks, %.2f s", OutcomeName(r.outcome),
                     r.continues, r.ticks, r.seconds);
            fprintf(stderr, "%s%s\n", DescribePlan(plan).c_str(), line);
        }
    }
    CoreClose();
    SimStop(sim);
    return 0;
}

// ---- supervisor ----

struct TALLY {
    long counts[RUN_OUTCOME_COUNT] = {};
    long crashes = 0;
    long continues = 0;
    long ticks = 0;
    long runs = 0;
};

// Starts a worker for [from, end); its read end in *fd.
pid_t StartWorker(const OPTIONS& options, const std::string& dir, int from, int end, int* fd) {
    int p[2];
    if (pipe(p) != 0) return -1;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        _exit(Worker(options, dir, from, end, p[1]));
    }
    close(p[1]);
    if (pid < 0) {
        close(p[0]);
        return -1;
    }
    *fd = p[0];
    return pid;
}

// Reads the worker's reports until it ends. Returns the first run not
// accounted for (a crash or a hang counts the run it was in).
int Supervise(pid_t pid, int fd, int from, TALLY* tally) {
    std::string pending;
    int current = -1;  // the run started and not yet ended
    int next = from;
    auto deadline = Clock::now() + std::chrono::seconds(120);  // the worker's start-up
    bool killed = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        struct pollfd pfd = {fd, POLLIN, 0};
        int ready = left > 0 ? poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000))) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (Clock::now() < deadline) continue;
            kill(pid, SIGKILL);  // the worker this supervisor started
            killed = true;
            break;
        }
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            int index = 0;
            long seconds = 0;
            char outcome[32];
            int continues = 0;
            long ticks = 0, ms = 0;
            if (sscanf(line.c_str(), "start %d %ld", &index, &seconds) == 2) {
                current = index;
                deadline = Clock::now() + std::chrono::seconds(seconds + 30);
            } else if (line.rfind("problem ", 0) == 0) {
                size_t text = line.find(' ', 8);  // after the run's number
                fprintf(stderr, "tessmar_soak: %s\n", text == std::string::npos ? "?" : line.c_str() + text + 1);
            } else if (sscanf(line.c_str(), "end %d %31s %d %ld %ld", &index, outcome, &continues, &ticks, &ms) ==
                       5) {
                for (int k = 0; k < RUN_OUTCOME_COUNT; ++k)
                    if (strcmp(outcome, OutcomeName(static_cast<RUN_OUTCOME>(k))) == 0) ++tally->counts[k];
                tally->continues += continues;
                tally->ticks += ticks;
                ++tally->runs;
                current = -1;
                next = index + 1;
                deadline = Clock::now() + std::chrono::seconds(120);
            }
        }
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    bool clean = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (current >= 0 || !clean) {
        int lost = current >= 0 ? current : next;
        ++tally->runs;
        if (killed) {
            ++tally->counts[RUN_HANG];
            fprintf(stderr, "tessmar_soak: run %d: no report within its bound; worker killed\n", lost);
        } else {
            ++tally->crashes;
            if (WIFSIGNALED(status))
                fprintf(stderr, "tessmar_soak: run %d: worker died of signal %d\n", lost, WTERMSIG(status));
            else
                fprintf(stderr, "tessmar_soak: run %d: worker ended with status %d\n", lost, WEXITSTATUS(status));
        }
        return lost + 1;
    }
    return next;
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    char dir_template[] = "/tmp/tessmar-soak-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        perror("tessmar_soak: mkdtemp");
        return 1;
    }
    const std::string dir = dir_template;
    // A worker whose supervisor has gone gets an error from its pipe, not a
    // signal (the setting is inherited).
    signal(SIGPIPE, SIG_IGN);

    auto start = Clock::now();
    TALLY tally;
    const int end = options.first + options.runs;
    int from = options.first;
    int workers = 0;
    while (from < end) {
        int fd = -1;
        pid_t pid = StartWorker(options, dir, from, end, &fd);
        if (pid < 0) {
            perror("tessmar_soak: fork");
            break;
        }
        ++workers;
        int before = from;
        from = Supervise(pid, fd, from, &tally);
        if (from == before) break;  // a worker that cannot even begin
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    unlink((dir + "/image.enc").c_str());
    unlink((dir + "/line").c_str());
    unlink((dir + "/line.new").c_str());
    rmdir(dir.c_str());

    long bad = tally.crashes + (options.runs - tally.runs);
    for (RUN_OUTCOME k : {RUN_UNFINISHED, RUN_BAD_PREFIX, RUN_WRONG_SUCCESS, RUN_HANG, RUN_SETUP}) bad += tally.counts[k];
    printf("soak seed=%llu runs=%ld success=%ld resumed=%ld continues=%ld unfinished=%ld bad_prefix=%ld setup=%ld "
           "hangs=%ld crashes=%ld wrong_success=%ld ticks=%ld seconds=%.1f\n",
           static_cast<unsigned long long>(options.seed), tally.runs, tally.counts[RUN_SUCCESS],
           tally.counts[RUN_RESUMED], tally.continues, tally.counts[RUN_UNFINISHED], tally.counts[RUN_BAD_PREFIX],
           tally.counts[RUN_SETUP], tally.counts[RUN_HANG], tally.crashes, tally.counts[RUN_WRONG_SUCCESS],
           tally.ticks, seconds);
    return bad == 0 ? 0 : 1;
}
