/*
 * Checks the progress output. RenderProgressLine formats a label, a 40-cell bar, percent, bytes,
 * rate and time left, and drops the bar when the width is too small. RenderProgressBlock stacks
 * those lines and moves the cursor up over the lines drawn before. RedrawDue allows ten redraws a
 * second but always lets the final one through. ShowProgress draws a block through that throttle,
 * and only when enabled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/progress.h"
#include "tests/support/temp_folder.h"

namespace {

// at_start counts bytes already done before this run, such as on a resume.
PROGRESS_VIEW View(int64_t done, int64_t total, double seconds, int64_t at_start = 0) {
    PROGRESS_VIEW v;
    v.label = "COM3";
    v.bytes_done = done;
    v.bytes_total = total;
    v.bytes_at_start = at_start;
    v.elapsed_seconds = seconds;
    return v;
}

}  // namespace

TEST(Progress, LineShowsPercentBytesRateAndTimeLeft) {
    struct Case {
        PROGRESS_VIEW view;
        const char* expected;
    };
    // Worked values: 32768 B in 4 s is 8192 B/s, shown as 8.2 kB/s, and leaves 32768 B ÷ 8192 =
    // 0:04. On resume, (49152 − 32768) B in 2 s is also 8192 B/s. 999900 B left at 100 B/s is 9999
    // s = 2:46:39. At zero seconds the rate and time show as dashes.
    const Case cases[] = {
        {View(0, 65536, 0.0), "COM3 [........................................]   0.0%  0/65536 B  -- B/s  --:-- left"},
        {View(32768, 65536, 4.0), "COM3 [####################....................]  50.0%  32768/65536 B  8.2 kB/s  0:04 left"},
        {View(65536, 65536, 8.0), "COM3 [########################################] 100.0%  65536/65536 B  8.2 kB/s  0:00 left"},
        {View(500, 1000, 1.0), "COM3 [####################....................]  50.0%  500/1000 B  500 B/s  0:01 left"},
        // Resumed at half: the rate and time left count this run's bytes only.
        {View(49152, 65536, 2.0, 32768), "COM3 [##############################..........]  75.0%  49152/65536 B  8.2 kB/s  0:02 left"},
        // An hour and more.
        {View(100, 1000000, 1.0), "COM3 [........................................]   0.0%  100/1000000 B  100 B/s  2:46:39 left"},
    };
    // A width of 200 leaves room for the full 40-cell bar.
    for (const Case& c : cases) EXPECT_EQ(RenderProgressLine(c.view, 200), c.expected);
}

TEST(Progress, FitsTheWidth) {
    // At any width the line fits and starts with the label. At 50 the bar is dropped, and 1000 B
    // in 1 s gives 1.0 kB/s, with 3000 B left taking 0:03.
    for (int width : {120, 80, 60, 40, 20}) {
        const std::string line = RenderProgressLine(View(1000, 4000, 1.0), width);
        EXPECT_LE(static_cast<int>(line.size()), width) << line;
        EXPECT_EQ(line.rfind("COM3 ", 0), 0u) << line;
    }
    // Too narrow for a bar: the numbers stay.
    EXPECT_EQ(RenderProgressLine(View(1000, 4000, 1.0), 50), "COM3   25.0%  1000/4000 B  1.0 kB/s  0:03 left");
}

TEST(Progress, BlockRedrawsOverItself) {
    const std::vector<PROGRESS_VIEW> views = {View(1, 2, 0), View(2, 2, 0)};
    const std::string first = RenderProgressBlock(views, 80, 0);
    // With no earlier lines, the first escape in the text is the line erase rather than a cursor
    // move; each of the two views ends in a newline.
    EXPECT_EQ(first.find("\x1b["), first.find("\x1b[K")) << "no move up the first time";
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2);
    const std::string again = RenderProgressBlock(views, 80, 2);
    // With two earlier lines, the block begins with the 4-character move up two lines, and the
    // rest matches the first draw.
    EXPECT_EQ(again.rfind("\x1b[2A", 0), 0u);
    EXPECT_EQ(again.substr(4), first);
}

TEST(Progress, AtMostTenRedrawsASecondAndAlwaysTheLast) {
    using std::chrono::milliseconds;
    const auto t0 = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
    REDRAW_THROTTLE throttle;
    int drawn = 0;
    // Asking every millisecond for one second yields ten redraws.
    for (int ms = 0; ms < 1000; ++ms)
        if (RedrawDue(&throttle, t0 + milliseconds(ms), false)) ++drawn;
    EXPECT_EQ(drawn, 10);
    // 950 ms is still too soon after the last redraw, but a final update at 951 ms is drawn
    // anyway.
    EXPECT_FALSE(RedrawDue(&throttle, t0 + milliseconds(950), false));
    EXPECT_TRUE(RedrawDue(&throttle, t0 + milliseconds(951), true));
}

TEST(Progress, DisplayDrawsOnlyOnATerminalAndOverItsOwnLines) {
    TempFolder tmp;
    const std::string path = tmp.file("stderr.txt");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const auto t0 = std::chrono::steady_clock::time_point(std::chrono::seconds(50));
    const std::vector<PROGRESS_VIEW> views = {View(1, 4, 0), View(2, 4, 0)};

    // A default PROGRESS_DISPLAY is not enabled and writes nothing, even for a final update.
    PROGRESS_DISPLAY off;
    ShowProgress(&off, views, t0, true, out);
    std::fflush(out);
    EXPECT_EQ(ReadFile(path), "") << "not a terminal: no bar at all";

    PROGRESS_DISPLAY on;
    on.enabled = true;
    // The first call draws with no move up, the one 10 ms later is skipped, and the final one
    // redraws over the two lines at width 80.
    ShowProgress(&on, views, t0, false, out);
    ShowProgress(&on, views, t0 + std::chrono::milliseconds(10), false, out);  // too soon
    ShowProgress(&on, views, t0 + std::chrono::milliseconds(20), true, out);   // the end
    std::fclose(out);
    EXPECT_EQ(ReadFile(path), RenderProgressBlock(views, 80, 0) + RenderProgressBlock(views, 80, 2));
}
