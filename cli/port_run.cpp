// One command on one port. Runs on the port's own thread; see port_run.h.
#include "cli/port_run.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/answer_decode.h"
#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/resume_state.h"
#include "protocol/loader_answers.h"
#include "sequencer/command_ids.h"
#include "sequencer/commands.h"
#include "sequencer/sequencer.h"
#include "sequencer/session.h"
#include "serial/port.h"

namespace {

using Clock = std::chrono::steady_clock;

// How DriveRun ended. Only RUN_OVER, meaning the host's timer stopped, lets RunPort go on to the
// next step.
enum class LOOP_END { RUN_OVER, INTERRUPTED, IMAGE_CHANGED };

// Ticks while the run's timer runs, on the TICK_PERIOD grid; under fast
// timing also as soon as a complete answer is in, and at once when the
// sequencer has its next step ready. A tick that sent a request is
// followed by the port's drain, and the countdown goes on from there, as
// behind the window's blocking transmitter (in both timings). Between
// ticks the thread sleeps (see port_run.h). Every wait of the sequencer is
// a bounded number of ticks, so this ends.
LOOP_END DriveRun(SESSION* s, PORT_HOST* h, bool fast) {
    TTYINFO* tty = s->tty;
    auto next = Clock::now();  // when the next tick is due
    while (h->timer) {
        if (InterruptRequested()) return LOOP_END::INTERRUPTED;
        if (h->image_changed.load()) return LOOP_END::IMAGE_CHANGED;
        // frames_sent is sampled before the tick, so a change afterwards shows that the tick sent
        // a request.
        const int64_t sent = h->frames_sent;
        SequencerTick(s, TIMER_SEQ);
        if (fast) {
            // Under fast timing, start and reset states with no countdown are stepped through at
            // once instead of taking one tick each.
            while (h->timer && tty->wait_ticks == 0 &&
                   (s->seq.seq_state == ST_START || s->seq.seq_state == ST_RESET))
                SequencerTick(s, TIMER_SEQ);
        }
        auto now = Clock::now();
        if (h->frames_sent != sent) {
            DrainPort(tty);
            now = Clock::now();
            // After a send the grid restarts when the drain ends, so the next tick comes one
            // TICK_PERIOD after the request has left the port.
            next = now;
        }
        next += TICK_PERIOD;
        // A tick that is late is not caught up with a burst.
        if (next < now - TICK_PERIOD) next = now;

        while (h->timer) {
            // Once FastWaitOver reports the wait is over, the next tick is pulled back to now
            // instead of waiting out the grid.
            if (fast && FastWaitOver(s)) {
                if (now < next) next = now;
                break;
            }
            if (now >= next || InterruptRequested()) break;
            // Only a countdown with nothing complete in may sleep past the next tick.
            auto until = next;
            // Example: with wait_ticks at 40 and no complete answer, the target may be next plus
            // 200 ms, but the cap below limits each sleep to INTERRUPT_LOOK.
            if (tty->wait_ticks > 0 && !ResponseComplete(tty)) until = next + TICK_PERIOD * tty->wait_ticks;
            if (until > now + INTERRUPT_LOOK) until = now + INTERRUPT_LOOK;
            {
                std::unique_lock<std::mutex> lock(h->wake_lock);
                // The predicate returns at once if woken was already set before the wait began, so
                // an early wake-up is not lost. Clearing woken readies it for the next sleep.
                h->wake.wait_until(lock, until, [h] { return h->woken; });
                h->woken = false;
            }
            now = Clock::now();
        }
        // The ticks of a countdown that passed while the thread slept only
        // count down; they are run now, the last one due at the loop's top.
        while (h->timer && now >= next + TICK_PERIOD && tty->wait_ticks > 0 && !ResponseComplete(tty) &&
               !(fast && FastWaitOver(s))) {
            // Each tick that passed during the sleep is run here one at a time, so wait_ticks
            // falls as if the thread had ticked on time.
            SequencerTick(s, TIMER_SEQ);
            next += TICK_PERIOD;
        }
    }
    return LOOP_END::RUN_OVER;
}

// The window's operations the command is made of, in order.
std::vector<int> CommandSteps(const CLI_OPTIONS& o) {
    // Capture picks its steps from capture_after: a request reset, a raw reset followed by
    // capture, or capture alone. Upgrade adds a Go when go_after is set. An unlisted command
    // yields no steps, so RunPort gets no result and reports one of the no-result outcomes.
    switch (o.command) {
        case CLI_COMMAND::VERSION: return {BTN_VERSION};
        case CLI_COMMAND::ATTRIBUTES: return {IDM_GET_BL_ATTR};
        case CLI_COMMAND::CRC: return {IDM_BL_GET_CRC};
        case CLI_COMMAND::SEQ: return {IDM_GET_SEQ_NUM};
        case CLI_COMMAND::RESET_FLASH_VARS: return {IDM_RESET_FLASH_VARS};
        case CLI_COMMAND::APP_RESET: return {IDM_APP_RESET};
        case CLI_COMMAND::GO: return {BTN_GO};
        case CLI_COMMAND::CAPTURE:
            if (o.capture_after == CAPTURE_AFTER::REQUEST) return {BTN_RESETCMD};
            if (o.capture_after == CAPTURE_AFTER::RAW) return {BTN_RESET3856, BTN_CAP};
            return {BTN_CAP};
        case CLI_COMMAND::READ_FLASH: return {IDM_READ_FLASH};
        case CLI_COMMAND::READ_EEPROM: return {IDM_READ_EEPROM};
        case CLI_COMMAND::WRITE_EEPROM: return {IDM_WRITE_EEPROM};
        case CLI_COMMAND::UPGRADE:
            if (o.go_after) return {ID_FWUG_INPROCESS, BTN_GO};
            return {ID_FWUG_INPROCESS};
        default: return {};
    }
}

std::string Hex2(int32_t value) {
    char text[8];
    // Only the low byte is printed: 0x1A5 shows as 0xA5.
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

// The command line's outcome of a run's result; `any_byte`: the device
// sent something in the whole run.
CLI_OUTCOME Judge(const RUN_RESULT& r, bool any_byte, std::string* message) {
    // Maps the sequencer's outcome to the command line's outcome and writes a one-line message for
    // every failure.
    switch (r.outcome) {
        case RUN_OUTCOME::SUCCESS: return CLI_OUTCOME::SUCCESS;
        case RUN_OUTCOME::DEVICE_REFUSED: {
            if (r.error_kind == RUN_ERROR_OUT_OF_STEP) {
                *message = "the device is out of step: it answered 0x26 to a packet's first send";
                return CLI_OUTCOME::OUT_OF_STEP;
            }
            // The loader's text, when there is one, loses trailing line ends and spaces so it fits
            // inside the parentheses. A code with no text reads "the device refused: error 0x05".
            std::string text = LoaderErrorMessage(r.device_code) != nullptr ? LoaderErrorMessage(r.device_code) : "";
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
            *message = "the device refused: error " + Hex2(r.device_code) + (text.empty() ? "" : " (" + text + ")");
            return CLI_OUTCOME::DEVICE_REFUSED;
        }
        case RUN_OUTCOME::GAVE_UP:
        case RUN_OUTCOME::NO_ANSWER:
        case RUN_OUTCOME::STOPPED:
            // GAVE_UP, NO_ANSWER and STOPPED all become NO_ANSWER when not a single byte came in
            // the whole run. Otherwise the error kind only chooses the wording, and the outcome is
            // GAVE_UP.
            if (!any_byte) {
                *message = "no answer from the device";
                return CLI_OUTCOME::NO_ANSWER;
            }
            if (r.error_kind == RUN_ERROR_MAXFAIL)
                *message = "gave up after " + std::to_string(MAXFAIL) + " failed answers in a row";
            else if (r.error_kind == RUN_ERROR_PAUSES)
                *message = "gave up: still no answer after the last pause";
            else if (r.error_kind == RUN_ERROR_BAD_ANSWER)
                *message = "gave up: the answer failed its CRC or hex check";
            else
                *message = "gave up: the last request got no answer";
            return CLI_OUTCOME::GAVE_UP;
        case RUN_OUTCOME::PORT_FAILED:
            *message = "the port could not be opened";
            return CLI_OUTCOME::PORT_FAILED;
        case RUN_OUTCOME::IMAGE_ERROR:
            *message = "the image could not be read";
            return CLI_OUTCOME::IMAGE_ERROR;
    }
    // Reached only for an outcome value outside the cases above.
    return CLI_OUTCOME::GAVE_UP;
}

// Copies the answer into a RESPONSE_COPY, cut to RESPONSE_MAX bytes, and counts it as an error
// report when ErrorReportCode returns 0 or more.
bool IsErrorReport(const std::vector<uint8_t>& answer) {
    RESPONSE_COPY copy{};
    copy.count = static_cast<int32_t>(answer.size() > RESPONSE_MAX ? RESPONSE_MAX : answer.size());
    for (int32_t i = 0; i < copy.count; ++i) copy.bytes[i] = answer[static_cast<size_t>(i)];
    copy.eval_len = copy.count;
    return ErrorReportCode(&copy) >= 0;
}

void DecodeAnswers(CLI_COMMAND command, const std::vector<std::vector<uint8_t>>& answers, ANSWER_REPORT* out) {
    if (answers.empty()) return;
    // READ_FLASH gathers every answer that is not an error report into out. After that it takes
    // only raw from the last answer. Every other command's report is just the last answer's
    // fields.
    if (command == CLI_COMMAND::READ_FLASH) {
        for (const auto& a : answers)
            if (!IsErrorReport(a)) DecodeAnswer(command, a.data(), static_cast<int32_t>(a.size()), out);
    }
    const auto& last = answers.back();
    ANSWER_REPORT last_fields;
    DecodeAnswer(command, last.data(), static_cast<int32_t>(last.size()), &last_fields);
    if (command == CLI_COMMAND::READ_FLASH) {
        out->raw = last_fields.raw;
        return;
    }
    *out = last_fields;
}

// An empty state_path means no resume point is read or kept. start_offset is where this run's
// transfer began: 0 unless the run was resumed.
struct UPGRADE_TRACK {
    std::string state_path;
    int32_t start_offset = 0;
};

// The resume point of the port, as `upgrade --resume` asks; its message
// goes to stderr.
void PlanUpgrade(const PORT_JOB& job, SESSION* s, UPGRADE_TRACK* track) {
    const CLI_OPTIONS& o = *job.options;
    if (job.state_folder.empty()) return;
    // The path is set even without --resume, so KeepResumePoint can save or clear the state after
    // the run.
    track->state_path = ResumeStatePath(job.state_folder, job.port.device_path);
    if (!o.resume) return;
    RESUME_STATE state;
    std::string message;
    RESUME_LOAD load = LoadResumeState(track->state_path, job.port.device_path, &state, &message);
    RESUME_PLAN plan = PlanResume(load, state, message, job.image->sha256,
                                  static_cast<int64_t>(job.image->bytes.size()), o.data_size);
    if (!plan.message.empty() && o.verbosity != VERBOSITY::QUIET) {
        // Printed under the shared stderr lock so that lines from several ports do not interleave.
        std::lock_guard<std::mutex> guard(job.shared->stderr_lock);
        std::fprintf(stderr, "tessmar-cli: %s: %s\n", job.port.name.c_str(), plan.message.c_str());
    }
    if (!plan.resume) return;
    // These session options must be set before the upgrade step is dispatched; write_seq is
    // narrowed to one byte.
    s->options.resume = true;
    s->options.resume_offset = plan.offset;
    s->options.resume_seq = static_cast<uint8_t>(plan.write_seq);
    track->start_offset = plan.offset;
}

// Keeps the resume point after a transfer that did not finish; forgets it
// after one that did.
void KeepResumePoint(const PORT_JOB& job, const SESSION* s, const UPGRADE_TRACK& track, bool complete) {
    if (track.state_path.empty()) return;
    std::string message;
    bool done = true;
    // A finished transfer clears the saved state. Otherwise the session's current file_offset and
    // write_seq are saved with the image's hash, path and data size, for a later --resume to
    // check.
    if (complete) {
        done = ClearResumeState(track.state_path, &message);
    } else {
        RESUME_STATE state;
        state.port = job.port.device_path;
        state.image_sha256 = job.image->sha256;
        state.image_path = job.image->path;
        state.data_size = job.options->data_size;
        state.offset = s->seq.file_offset;
        state.write_seq = s->seq.write_seq;
        done = SaveResumeState(track.state_path, state, &message);
    }
    if (!done) {
        std::lock_guard<std::mutex> guard(job.shared->stderr_lock);
        std::fprintf(stderr, "tessmar-cli: %s: %s\n", job.port.name.c_str(), message.c_str());
    }
}

}  // namespace

PORT_REPORT RunPort(const PORT_JOB& job) {
    const CLI_OPTIONS& o = *job.options;
    PORT_REPORT report;
    report.port = job.port.name;
    report.command = CommandName(o.command);
    report.started = std::chrono::system_clock::now();
    report.baud = job.baud;
    report.timing = TimingName(o.timing);
    // t0 times the whole run, setup included, for seconds and for the progress start.
    const auto t0 = Clock::now();

    // The host is on the heap because its address is handed to the port record and the session as
    // context for the whole run.
    auto h = std::make_unique<PORT_HOST>();
    InitPortHost(h.get());
    h->port = job.port.name;
    h->shared = job.shared;
    h->progress = job.progress;
    h->destination = o.destination;
    h->data_size = std::to_string(o.data_size);
    h->dialog_answer = o.dialog_result;

    TTYINFO* tty = nullptr;
    // If the record cannot be made, the report returns at once; nothing has been opened yet.
    if (InitPortRecord(&tty) != 1) {
        report.outcome = CLI_OUTCOME::PORT_FAILED;
        report.error_message = "the port record could not be set up";
        return report;
    }
    // snprintf cuts the device path to DEVICE_PATH_MAX and always terminates it.
    std::snprintf(tty->device_path, DEVICE_PATH_MAX, "%s", job.port.device_path.c_str());
    tty->baud_rate = job.baud;
    tty->received = PortReceived;
    tty->received_context = h.get();

    auto s = std::make_unique<SESSION>();
    InitSession(s.get(), &h->host);
    s->seq.log_to_file = 0;  // the window's trace file is the window's
    SessionSetPort(s.get(), tty);
    s->options.fast_timing = o.timing == TIMING::FAST;
    if (s->options.fast_timing) s->options.wait_ticks_min = FAST_WAIT_TICKS_MIN;
    s->options.strict_answers = true;

    const bool upgrade = o.command == CLI_COMMAND::UPGRADE;
    UPGRADE_TRACK track;
    if (upgrade) {
        h->image = job.image;
        // The session points into the job's image bytes, so the image must outlive the run.
        s->options.image = job.image->bytes.data();
        s->options.image_size = static_cast<int32_t>(job.image->bytes.size());
        std::snprintf(s->seq.enc_path, ENC_PATH_MAX, "%s", job.image->path.c_str());
        PlanUpgrade(job, s.get(), &track);
        if (job.progress != nullptr) {
            std::lock_guard<std::mutex> guard(job.progress->lock);
            job.progress->bytes_total = static_cast<int64_t>(job.image->bytes.size());
            // Progress starts at the resume offset, so a resumed transfer counts the bytes
            // accepted earlier as done.
            job.progress->bytes_done = track.start_offset;
            job.progress->bytes_at_start = track.start_offset;
            job.progress->started = t0;
            job.progress->active = true;
        }
    }

    LOOP_END end = LOOP_END::RUN_OVER;
    std::optional<RUN_RESULT> counted;  // the run the report counts (the upgrade's)
    std::optional<RUN_RESULT> last;
    bool transfer_complete = false;
    for (int step : CommandSteps(o)) {
        // The result is reset before each step, so a step that ends without setting one leaves
        // last empty and stops the loop.
        h->result.reset();
        DispatchCommand(s.get(), step, 0);
        end = DriveRun(s.get(), h.get(), o.timing == TIMING::FAST);
        if (end != LOOP_END::RUN_OVER) break;
        last = h->result;
        if (step == ID_FWUG_INPROCESS) {
            // Only the upgrade step's result counts for the upgrade figures; a Go that follows
            // does not replace it.
            counted = last;
            transfer_complete = last && last->outcome == RUN_OUTCOME::SUCCESS;
        }
        if (!last) break;
        // The raw reset is not answered; only a port that fails ends it.
        if (step == BTN_RESET3856 && last->outcome != RUN_OUTCOME::PORT_FAILED) continue;
        if (last->outcome != RUN_OUTCOME::SUCCESS) break;
    }
    // An interrupted run is left where it is: the port goes now.
    ClosePort(tty);

    const bool any_byte = h->bytes_received > 0;
    if (end == LOOP_END::INTERRUPTED) {
        report.outcome = CLI_OUTCOME::INTERRUPTED;
        report.error_message = "interrupted";
    } else if (end == LOOP_END::IMAGE_CHANGED) {
        report.outcome = CLI_OUTCOME::IMAGE_ERROR;
        report.error_message = h->image_message;
    } else if (!last) {
        // With no result, the run is judged by whether any byte came in: GAVE_UP if one did,
        // NO_ANSWER if none did.
        report.outcome = any_byte ? CLI_OUTCOME::GAVE_UP : CLI_OUTCOME::NO_ANSWER;
        report.error_message = "the run ended without a result";
    } else {
        report.outcome = Judge(*last, any_byte, &report.error_message);
        report.device_code = last->device_code;
        // h->message is read while message_lock is held.
        std::lock_guard<std::mutex> guard(h->message_lock);
        if (report.outcome == CLI_OUTCOME::PORT_FAILED)
            report.error_message = "could not open " + job.port.device_path +
                                   (h->message.empty() ? std::string() : ": " + h->message);
    }
    if (report.outcome == CLI_OUTCOME::SUCCESS && upgrade) {
        std::string message;
        // A successful upgrade is checked again against the image; a change since it was read
        // turns the outcome into IMAGE_ERROR.
        if (ImageChanged(*job.image, true, &message)) {
            report.outcome = CLI_OUTCOME::IMAGE_ERROR;
            report.error_message = message;
        }
    }
    DecodeAnswers(o.command, h->answers, &report.answer);

    if (upgrade) {
        UPGRADE_REPORT u;
        u.image = job.image->path;
        u.size = static_cast<int64_t>(job.image->bytes.size());
        u.sha256 = job.image->sha256;
        u.data_size = o.data_size;
        const RUN_STATS& st = s->stats;
        // Counts come from the upgrade step's result when there is one, and from the session's
        // running stats otherwise.
        u.packets_sent = counted ? counted->packets_sent : st.packets_sent;
        u.resends = counted ? counted->resends : st.resends;
        u.pauses = counted ? counted->pauses : st.pauses;
        u.mismatch_accepted = counted ? counted->mismatch_accepted : st.mismatch_accepted;
        const int32_t offset = s->seq.file_offset;
        // Packets accepted in this run, rounded up. Example: offset 1000 from a start of 0 with
        // data_size 256 gives (1000 + 255) / 256 = 4.
        u.packets_accepted = offset > track.start_offset ? (offset - track.start_offset + o.data_size - 1) / o.data_size : 0;
        // The reported offset never exceeds the file size.
        u.offset = offset < s->seq.file_size ? offset : s->seq.file_size;
        report.upgrade = u;
        // The image is all accepted: a Go that fails after it leaves nothing to resume.
        KeepResumePoint(job, s.get(), track, transfer_complete);
        if (job.progress != nullptr) {
            std::lock_guard<std::mutex> guard(job.progress->lock);
            job.progress->bytes_done = u.offset;
        }
    }

    // The port is detached from the session before its record is freed, and only then does the
    // session end.
    SessionSetPort(s.get(), nullptr);
    FreePortRecord(tty);
    EndSession(s.get());
    // Measured last, so the time includes decoding and saving the resume point.
    report.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return report;
}
