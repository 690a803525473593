/*
 * Turns progress numbers into terminal lines. RenderProgressLine formats one port's bar,
 * percentage, byte counts, rate and time left. RenderProgressBlock stacks those lines behind a
 * cursor-up sequence, so each redraw overwrites the block before it. ShowProgress passes the call
 * through the enabled flag and RedrawDue, writes the block to the stream, and records how many
 * lines it drew, because the next call needs that count to move back up over them.
 */
#include "cli/progress.h"

#include <cstdio>

namespace {

// Below this, a rate would be mostly noise.
constexpr double kRateMinSeconds = 0.2;

std::string Rate(double bytes_per_second) {
    char text[32];
    if (bytes_per_second >= 1000.0)
        std::snprintf(text, sizeof text, "%.1f kB/s", bytes_per_second / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.0f B/s", bytes_per_second);
    return text;
}

std::string Duration(double seconds) {
    // Rounds to the nearest second, so 59.6 s prints as 1:00 and 3725 s prints as 1:02:05.
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::string RenderProgressLine(const PROGRESS_VIEW& v, int width) {
    const int64_t total = v.bytes_total > 0 ? v.bytes_total : 0;
    // Clamps done into 0..total, so a negative or overshooting count never shows more than 100%;
    // with no known total the fraction is taken as 1.
    const int64_t done = v.bytes_done < 0 ? 0 : (v.bytes_done > total ? total : v.bytes_done);
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;

    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %5.1f%%  %lld/%lld B", fraction * 100.0, static_cast<long long>(done),
                  static_cast<long long>(total));
    std::string tail = numbers;
    // Bytes accepted before a resumed run are left out of the rate; for example, 30000 done with
    // 20000 at start over 2 s gives 5000 B/s, shown as 5.0 kB/s.
    const int64_t this_run = done - v.bytes_at_start;
    if (v.elapsed_seconds >= kRateMinSeconds && this_run > 0) {
        const double rate = static_cast<double>(this_run) / v.elapsed_seconds;
        tail += "  " + Rate(rate);
        tail += "  " + Duration(static_cast<double>(total - done) / rate) + " left";
    } else {
        tail += "  -- B/s  --:-- left";
    }

    std::string head = v.label.empty() ? "" : v.label + " ";
    // The bar takes what the rest leaves, within reason.
    int bar = width - static_cast<int>(head.size() + tail.size()) - 2;
    if (bar > 40) bar = 40;
    std::string line = head;
    if (bar >= 10) {
        // Truncates toward zero, so the bar is full only at exactly 100%; for example, 0.99 of 40
        // fills 39 cells.
        const int filled = static_cast<int>(fraction * bar);
        line += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '.') + "]";
    }
    line += tail;
    if (width > 0 && static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(width));
    return line;
}

std::string RenderProgressBlock(const std::vector<PROGRESS_VIEW>& views, int width, int lines_drawn) {
    std::string block;
    if (lines_drawn > 0) block += "\x1b[" + std::to_string(lines_drawn) + "A";
    // One column less than the terminal, so a full line never wraps.
    for (const PROGRESS_VIEW& v : views) block += "\r" + RenderProgressLine(v, width - 1) + "\x1b[K\n";
    return block;
}

bool RedrawDue(REDRAW_THROTTLE* t, std::chrono::steady_clock::time_point now, bool final) {
    // A skipped call leaves last unchanged, so the interval is measured from the last real draw.
    if (!final && t->drawn && now - t->last < REDRAW_INTERVAL) return false;
    t->last = now;
    t->drawn = true;
    return true;
}

void ShowProgress(PROGRESS_DISPLAY* display, const std::vector<PROGRESS_VIEW>& views,
                  std::chrono::steady_clock::time_point now, bool final, std::FILE* out) {
    if (!display->enabled || views.empty() || !RedrawDue(&display->throttle, now, final)) return;
    const std::string block = RenderProgressBlock(views, display->width, display->lines_drawn);
    std::fwrite(block.data(), 1, block.size(), out);
    std::fflush(out);
    // Remembered so the next block moves up exactly this many lines before overwriting.
    display->lines_drawn = static_cast<int>(views.size());
}
