/*
 * Writes one time-stamped, escaped line per frame to a trace file that several ports share.
 * OpenFrameTrace creates the file and sets the zero of the clock. TraceFrame stamps each frame
 * against that zero, formats it with FormatTraceLine and flushes it. After CloseFrameTrace,
 * TraceFrame does nothing. One mutex serializes all three, so threads of different ports can trace
 * at once.
 */
#include "cli/frame_trace.h"

bool OpenFrameTrace(FRAME_TRACE* trace, const std::string& path, std::string* message) {
    std::lock_guard<std::mutex> hold(trace->lock);
    // reset closes any file held before through FILE_CLOSER; when fopen fails it stores null,
    // which leaves tracing off.
    trace->file.reset(std::fopen(path.c_str(), "wb"));
    if (!trace->file) {
        *message = "trace " + path + ": cannot be created";
        return false;
    }
    trace->start = std::chrono::steady_clock::now();
    return true;
}

void TraceFrame(FRAME_TRACE* trace, const std::string& port, TRACE_DIRECTION direction, const uint8_t* bytes,
                int32_t count) {
    std::lock_guard<std::mutex> hold(trace->lock);
    if (!trace->file) return;
    // Read under the lock, so the lines of all ports stay in time order.
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - trace->start).count();
    const std::string line = FormatTraceLine(seconds, port, direction, bytes, count) + "\n";
    std::fwrite(line.data(), 1, line.size(), trace->file.get());
    std::fflush(trace->file.get());
}

void CloseFrameTrace(FRAME_TRACE* trace) {
    std::lock_guard<std::mutex> hold(trace->lock);
    trace->file.reset();
}

std::string FormatTraceLine(double seconds, const std::string& port, TRACE_DIRECTION direction,
                            const uint8_t* bytes, int32_t count) {
    char stamp[32];
    // Width 12 with six decimals keeps the columns aligned: 1.5 seconds prints as four blanks then
    // 1.500000.
    std::snprintf(stamp, sizeof stamp, "%12.6f", seconds);
    std::string line = std::string(stamp) + " " + port + (direction == TRACE_DIRECTION::SENT ? " > " : " < ");
    static const char digits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\n') {
            line += "<LF>";
        } else if (b == '\r') {
            line += "<CR>";
        } else if (b >= 0x20 && b < 0x7F && b != '<') {
            line += static_cast<char>(b);
        } else {
            // The high nibble, then the low one, as uppercase hex: byte 0x1B gives <1B>.
            line += '<';
            line += digits[b >> 4];
            line += digits[b & 0x0F];
            line += '>';
        }
    }
    return line;
}
