// tessmar-cli: the command-line front end. Parses the arguments, answers
// --help, --version and `ports`, and runs a device command on every port
// given.
// Threads: the main thread parses, reads the image, starts one thread per
// port (RunPort, each with the receive thread of its port record), draws
// the progress bars while they run, then writes the reports.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_options.h"
#include "cli/frame_trace.h"
#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/port_list_format.h"
#include "cli/port_names.h"
#include "cli/port_run.h"
#include "cli/port_scan.h"
#include "cli/progress.h"
#include "cli/record_file.h"
#include "cli/state_dir.h"
#include "cli/stored_defaults.h"
#include "cli/terminal.h"
#include "cli/text_output.h"

namespace {

// Prints the message on stderr with a pointer to --help and gives the usage exit code, for main to
// return.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "tessmar-cli: %s (see tessmar-cli --help)\n", message.c_str());
    return CLI_EXIT_USAGE;
}

// An empty list is also noted on stderr in text mode unless quiet; a failed flush of stdout turns
// the result into a failure, so unwritten output is not reported as success.
int RunPortsCommand(const CLI_OPTIONS& options) {
    const std::vector<PORT_ENTRY> ports = ScanPorts();
    if (options.json) {
        std::printf("%s\n", PortListJson(ports).c_str());
    } else {
        std::fputs(PortListText(ports).c_str(), stdout);
        if (ports.empty() && options.verbosity != VERBOSITY::QUIET)
            std::fputs("tessmar-cli: no serial ports found\n", stderr);
    }
    return std::fflush(stdout) == 0 ? CLI_EXIT_OK : CLI_EXIT_FAILED;
}

// A report for a port that never ran: the image could not be had.
PORT_REPORT ImageFailure(const CLI_OPTIONS& options, const RESOLVED_PORT& port, uint32_t baud,
                         const std::string& message) {
    // Only fields known before a run are set; IMAGE_ERROR maps to the image exit code.
    PORT_REPORT report;
    report.port = port.name;
    report.command = CommandName(options.command);
    report.started = std::chrono::system_clock::now();
    report.baud = baud;
    report.timing = TimingName(options.timing);
    report.outcome = CLI_OUTCOME::IMAGE_ERROR;
    report.error_message = message;
    return report;
}

// Copies each port's counters under that port's own lock. The label stays empty when there is only
// one port, so a single bar carries no name. Elapsed time is 0 until the port marks itself active.
std::vector<PROGRESS_VIEW> ProgressViews(const std::vector<RESOLVED_PORT>& ports,
                                         std::vector<std::unique_ptr<PORT_PROGRESS>>& progress) {
    std::vector<PROGRESS_VIEW> views;
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < ports.size(); ++i) {
        PORT_PROGRESS& p = *progress[i];
        std::lock_guard<std::mutex> guard(p.lock);
        PROGRESS_VIEW v;
        v.label = ports.size() > 1 ? ports[i].name : "";
        v.bytes_done = p.bytes_done;
        v.bytes_total = p.bytes_total;
        v.bytes_at_start = p.bytes_at_start;
        v.elapsed_seconds = p.active ? std::chrono::duration<double>(now - p.started).count() : 0;
        views.push_back(v);
    }
    return views;
}

// With --json each report is one line on stdout. Otherwise success text goes to stdout unless
// quiet, and failures go to stderr. The same JSON line is appended to the record file whenever one
// is given; a failed append only prints a message. The summary table follows only for several
// ports in text mode.
void WriteReports(const CLI_OPTIONS& options, const std::vector<PORT_REPORT>& reports) {
    const bool several = reports.size() > 1;
    for (const PORT_REPORT& r : reports) {
        const std::string line = ReportJsonLine(r);
        if (options.json) {
            std::printf("%s\n", line.c_str());
        } else if (r.outcome == CLI_OUTCOME::SUCCESS) {
            if (options.verbosity != VERBOSITY::QUIET) std::fputs(RenderTextResult(r, several).c_str(), stdout);
        } else {
            std::fputs(RenderErrorLine(r).c_str(), stderr);
        }
        std::string message;
        if (!options.record_path.empty() && !AppendRecordLine(options.record_path, line, &message))
            std::fprintf(stderr, "tessmar-cli: %s\n", message.c_str());
    }
    if (several && !options.json && options.verbosity != VERBOSITY::QUIET)
        std::fputs(RenderSummaryTable(reports).c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CLI_OPTIONS options;
    const PARSE_RESULT parsed = ParseArguments(argc, argv, &options);
    switch (parsed.status) {
        case PARSE_STATUS::HELP:
            std::fputs(parsed.text.c_str(), stdout);
            return CLI_EXIT_OK;
        case PARSE_STATUS::PROGRAM_VERSION:
            std::printf("%s\n", parsed.text.c_str());
            return CLI_EXIT_OK;
        case PARSE_STATUS::USAGE_ERROR:
            std::fprintf(stderr, "%s\n", parsed.text.c_str());
            return CLI_EXIT_USAGE;
        case PARSE_STATUS::RUN:
            break;
    }
    if (options.command == CLI_COMMAND::PORTS) return RunPortsCommand(options);

    const STORED_DEFAULTS defaults = LoadStoredDefaults();
    // With no port named, the single stored default port is used.
    const std::vector<std::string> names = options.ports.empty() ? std::vector<std::string>{defaults.port} : options.ports;
    std::vector<RESOLVED_PORT> ports;
    std::string message;
    if (!ResolvePorts(names, NativePortStyle(), &ports, &message)) return UsageError(message);
    // A baud of 0 means none was given, so the stored default applies.
    const uint32_t baud = options.baud != 0 ? options.baud : defaults.baud;

    SHARED_OUTPUT shared;
    shared.verbose = options.verbosity == VERBOSITY::VERBOSE;
    FRAME_TRACE trace;
    if (!options.trace_path.empty()) {
        // Opened before any thread starts, so every port's frames land in it from the first; a
        // trace file that cannot be created is a usage error.
        if (!OpenFrameTrace(&trace, options.trace_path, &message)) return UsageError(message);
        shared.trace = &trace;
    }

    std::vector<PORT_REPORT> reports(ports.size());
    IMAGE image;
    const bool upgrade = options.command == CLI_COMMAND::UPGRADE;
    // The image is read once and shared by all jobs. If it cannot be loaded, no port is opened and
    // every port gets an IMAGE_ERROR report.
    if (upgrade && !LoadImage(options.image_path, &image, &message)) {
        for (size_t i = 0; i < ports.size(); ++i) reports[i] = ImageFailure(options, ports[i], baud, message);
        WriteReports(options, reports);
        return OverallExitCode(reports);
    }

    // Installed only once the runs are about to start; before this, Ctrl-C ends the program the
    // default way.
    InstallInterruptHandlers();
    std::vector<std::unique_ptr<PORT_PROGRESS>> progress;
    // unique_ptr gives each record a fixed address, which the jobs keep as raw pointers; a record
    // with a mutex cannot be moved.
    for (size_t i = 0; i < ports.size(); ++i) progress.push_back(std::make_unique<PORT_PROGRESS>());
    // jobs and reports are sized before any thread starts and never resized, so the references the
    // threads capture stay valid.
    std::vector<PORT_JOB> jobs(ports.size());
    std::vector<std::thread> threads;
    std::atomic<size_t> finished{0};
    // The state folder is looked up only for an upgrade; other commands get an empty string.
    const std::string state_folder = upgrade ? StateFolder() : std::string();
    for (size_t i = 0; i < ports.size(); ++i) {
        PORT_JOB& job = jobs[i];
        job.options = &options;
        job.port = ports[i];
        job.baud = baud;
        job.image = upgrade ? &image : nullptr;
        job.state_folder = state_folder;
        job.shared = &shared;
        job.progress = progress[i].get();
        // Each thread writes only its own slot of reports, then counts itself in finished, which
        // the loop below polls.
        threads.emplace_back([&jobs, &reports, &finished, i] {
            reports[i] = RunPort(jobs[i]);
            finished.fetch_add(1);
        });
    }

    PROGRESS_DISPLAY display;
    // Bars are drawn only for an upgrade at normal verbosity, and only when PrepareStderrTerminal
    // succeeds.
    display.enabled = upgrade && options.verbosity == VERBOSITY::NORMAL && PrepareStderrTerminal();
    if (display.enabled) display.width = TerminalColumns();
    // Redraws about every 20 ms until every thread has counted itself finished; stderr_lock keeps
    // the bars from interleaving with the verbose text the ports print.
    while (finished.load() < ports.size()) {
        if (display.enabled) {
            std::lock_guard<std::mutex> guard(shared.stderr_lock);
            ShowProgress(&display, ProgressViews(ports, progress), std::chrono::steady_clock::now(), false, stderr);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Every thread has already returned from RunPort here, so the joins do not wait long.
    for (std::thread& t : threads) t.join();
    // One last draw with the final flag set, after all threads are joined, so the bars show the
    // end state.
    if (display.enabled)
        ShowProgress(&display, ProgressViews(ports, progress), std::chrono::steady_clock::now(), true, stderr);
    // Closed after the joins, so no port thread can still be writing to it.
    CloseFrameTrace(&trace);

    WriteReports(options, reports);
    return OverallExitCode(reports);
}
