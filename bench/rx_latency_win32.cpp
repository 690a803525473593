// How soon the Win32 receive thread takes an answer into the response
// buffer, measured from the end of the request to the answer's last byte
// in the buffer, against the simulated loader on a COM port (wine_idle.sh
// runs it under Wine before it measures tessmar.exe):
//   rx_latency [COM_NUMBER]   (default 3)
// Three cases: requests back to back (line busy); a request after the line
// has been quiet for 1.5 s (the thread dozes); and the same request written
// to the port past the transmitter, so that nothing announces it and the
// thread finds the answer on its own. Figures only: the targets are in
// wine_idle.sh.
// Threads: main runs everything; the port's receive thread fills the buffer.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "serial/port.h"
#include "serial/port_os_win32.h"
#include "tests/serial/serial_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVersionAnswer = 25;  // bytes of the loader's answer to "05"

// Milliseconds from the end of the request to the whole answer; -1 when it
// did not come within 2 s.
double AnswerMs(TTYINFO* tty, bool past_transmitter) {
    std::vector<uint8_t> request = serial_test::RequestFrame("0000000", "05", "", 1);
    ArmResponse(tty, 100);
    if (past_transmitter) {
        OVERLAPPED ov{};
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD written = 0;
        if (!WriteFile(tty->os->port, request.data(), static_cast<DWORD>(request.size()), &written, &ov))
            GetOverlappedResult(tty->os->port, &ov, &written, TRUE);
        CloseHandle(ov.hEvent);
    } else {
        SendBytes(tty, request.data(), static_cast<int>(request.size()));
    }
    const auto sent = Clock::now();
    while (ResponseCount(tty) < kVersionAnswer) {
        if (Clock::now() - sent > std::chrono::seconds(2)) return -1;
        std::this_thread::yield();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

void Report(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const bool lost = !ms.empty() && ms.front() < 0;
    std::printf("%-44s median %6.2f ms  max %7.2f ms  (n=%zu)%s\n", name, ms[ms.size() / 2], ms.back(), ms.size(),
                lost ? "  SOME NOT ANSWERED" : "");
}

}  // namespace

int main(int argc, char** argv) {
    TTYINFO* tty = nullptr;
    if (InitPortRecord(&tty) != 1) return 2;
    tty->port_number = static_cast<uint8_t>(argc > 1 ? std::atoi(argv[1]) : 3);
    if (!OpenPort(tty)) {
        std::printf("rx_latency: COM%d does not open\n", tty->port_number);
        FreePortRecord(tty);
        return 2;
    }
    std::vector<double> busy, after_quiet, unannounced;
    for (int i = 0; i < 40; ++i) busy.push_back(AnswerMs(tty, false));
    for (int i = 0; i < 6; ++i) {
        Sleep(1500);
        after_quiet.push_back(AnswerMs(tty, false));
        Sleep(1500);
        unannounced.push_back(AnswerMs(tty, true));
    }
    Sleep(1500);
    const auto closing = Clock::now();
    ClosePort(tty);
    const double close_ms = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    FreePortRecord(tty);

    Report("answer, line busy", busy);
    Report("answer after 1.5 s quiet", after_quiet);
    Report("unannounced answer after 1.5 s quiet", unannounced);
    std::printf("%-44s %6.2f ms\n", "ClosePort after 1.5 s quiet", close_ms);
    return 0;
}
