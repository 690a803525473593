// The --trace file: every frame sent and received, one line each, with a
// monotonic time stamp, the port and the direction:
//       0.012345 COM3 > <LF>00000000205010141E0<CR>
//
// Threads: the run of each port writes its own frames; a lock keeps the
// lines whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

enum class TRACE_DIRECTION { SENT, RECEIVED };

struct FILE_CLOSER {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct FRAME_TRACE {
    std::unique_ptr<std::FILE, FILE_CLOSER> file;  // null: tracing off
    std::chrono::steady_clock::time_point start{};
    std::mutex lock;
};

// Creates (or empties) the file and starts the clock. false and a one-line
// message when it cannot be created.
bool OpenFrameTrace(FRAME_TRACE* trace, const std::string& path, std::string* message);

// Writes one line, flushed, so a run that is killed still leaves its
// frames. Does nothing while the trace is closed.
void TraceFrame(FRAME_TRACE* trace, const std::string& port, TRACE_DIRECTION direction, const uint8_t* bytes,
                int32_t count);

void CloseFrameTrace(FRAME_TRACE* trace);

// One line without its line end: time in seconds with 6 decimals, port,
// ">" sent or "<" received, then the bytes: printable characters as they
// are, LF and CR as <LF> and <CR>, any other byte (and "<" itself) as
// <hh>, so the line reads back to the exact bytes.
std::string FormatTraceLine(double seconds, const std::string& port, TRACE_DIRECTION direction,
                            const uint8_t* bytes, int32_t count);
