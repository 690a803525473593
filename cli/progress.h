// The progress bar of an upgrade on a terminal: one line per port,
// redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PROGRESS_VIEW {
    std::string label;       // the port; "" leaves the column out
    int64_t bytes_done = 0;  // image bytes accepted
    int64_t bytes_total = 0;
    int64_t bytes_at_start = 0;  // accepted before this run began (a resumed upgrade)
    double elapsed_seconds = 0;  // since this run began
};

// "COM3 [#######.............]  35.2%  23040/65536 B  5.8 kB/s  0:07 left",
// at most `width` characters; rate and time left count only this run's bytes.
std::string RenderProgressLine(const PROGRESS_VIEW& view, int width);

// The lines of all ports, each ending in a line end, preceded (when
// `lines_drawn` is not 0) by the terminal sequence that moves back up over
// the block drawn before, so the new block replaces it.
std::string RenderProgressBlock(const std::vector<PROGRESS_VIEW>& views, int width, int lines_drawn);

struct REDRAW_THROTTLE {
    std::chrono::steady_clock::time_point last{};
    bool drawn = false;
};

constexpr std::chrono::milliseconds REDRAW_INTERVAL{100};

// true when a redraw is due at `now`: the first, then one per
// REDRAW_INTERVAL; `final` (the end of the run) is always drawn.
bool RedrawDue(REDRAW_THROTTLE* throttle, std::chrono::steady_clock::time_point now, bool final);

// The bars of a run on stderr: drawn only when it is a terminal.
struct PROGRESS_DISPLAY {
    bool enabled = false;  // PrepareStderrTerminal()
    int width = 80;        // TerminalColumns()
    int lines_drawn = 0;
    REDRAW_THROTTLE throttle;
};

// Draws the ports' lines on `out` (stderr) when the display is enabled and a
// redraw is due; the final one always. One thread draws.
void ShowProgress(PROGRESS_DISPLAY* display, const std::vector<PROGRESS_VIEW>& views,
                  std::chrono::steady_clock::time_point now, bool final, std::FILE* out);
