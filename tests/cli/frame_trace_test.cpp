/*
 * Checks FormatTraceLine, which writes one frame as a 12-wide seconds stamp, the port, an arrow
 * for the direction and then the bytes. LF and CR appear as names, and any other byte that is not
 * plain text appears as <XX>. It also checks the FRAME_TRACE file, which several threads share.
 * Each TraceFrame call must land as one whole line, and calls after CloseFrameTrace write nothing.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/frame_trace.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(FrameTrace, LineFormat) {
    const std::vector<uint8_t> request = Bytes("\n00000000205010141E0\r");
    // 0.0123456 is rounded to six decimals; the framing bytes appear as <LF> and <CR>.
    EXPECT_EQ(FormatTraceLine(0.0123456, "COM3", TRACE_DIRECTION::SENT, request.data(), 21),
              "    0.012346 COM3 > <LF>00000000205010141E0<CR>");
    // NUL, DEL and 0xB0 become hex, and so does '<' itself, so it cannot be read as an escape;
    // space and '>' are kept as they are.
    const std::vector<uint8_t> odd = {'A', 0x00, ' ', '<', 0x7F, 0xB0, '>'};
    EXPECT_EQ(FormatTraceLine(12.5, "/dev/ttyUSB0", TRACE_DIRECTION::RECEIVED, odd.data(), 7),
              "   12.500000 /dev/ttyUSB0 < A<00> <3C><7F><B0>>");
    EXPECT_EQ(FormatTraceLine(0, "COM3", TRACE_DIRECTION::RECEIVED, nullptr, 0), "    0.000000 COM3 < ");
}

TEST(FrameTrace, OneWholeLinePerFrameFromEveryThread) {
    TempFolder tmp;
    FRAME_TRACE trace;
    std::string message;
    ASSERT_TRUE(OpenFrameTrace(&trace, tmp.file("frames.txt"), &message)) << message;
    const std::vector<uint8_t> frame = Bytes("\n" + std::string(500, '7') + "\r");
    std::vector<std::thread> ports;
    // Four threads each write 100 frames of 502 bytes, alternating between sent and received.
    for (int p = 0; p < 4; ++p) {
        ports.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i)
                TraceFrame(&trace, "COM" + std::to_string(p + 1), i % 2 ? TRACE_DIRECTION::RECEIVED : TRACE_DIRECTION::SENT,
                           frame.data(), static_cast<int32_t>(frame.size()));
        });
    }
    for (std::thread& t : ports) t.join();
    CloseFrameTrace(&trace);
    // After the close, this frame must not add a line; the count below stays at 400.
    TraceFrame(&trace, "COM9", TRACE_DIRECTION::SENT, frame.data(), 3);  // closed: nothing

    std::istringstream in(ReadFile(tmp.file("frames.txt")));
    std::string line;
    int count = 0;
    double last = -1;
    while (std::getline(in, line)) {
        ++count;
        // The stamp takes 12 characters, " COM1 > " takes 8, and the frame takes 500 + 4 for <LF>
        // + 4 for <CR> = 508.
        ASSERT_EQ(line.size(), 12 + 8 + 508u) << line;  // stamp, " COM1 > ", frame
        EXPECT_NE(line.find("<LF>" + std::string(500, '7') + "<CR>"), std::string::npos);
        const double stamp = std::stod(line.substr(0, 12));
        EXPECT_GE(stamp, last) << "the clock only goes forward";
        last = stamp;
    }
    EXPECT_EQ(count, 400);
}

TEST(FrameTrace, UncreatableFileSaysSo) {
    TempFolder tmp;
    FRAME_TRACE trace;
    std::string message;
    // The folder does not exist, so the open fails and the message must name the file.
    EXPECT_FALSE(OpenFrameTrace(&trace, tmp.file("no/such/folder/frames.txt"), &message));
    EXPECT_NE(message.find("frames.txt"), std::string::npos);
}
