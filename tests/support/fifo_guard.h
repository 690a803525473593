// POSIX tests with FIFOs in place of the tool's files. Opening a FIFO for
// reading blocks until a writer comes (and for writing until a reader
// does), so a call under test that opens one would hang; the guard frees it
// by opening the other end and feeding it, and reports that it had to.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

inline bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }

// true when `call` came back by itself; false when it blocked on `fifo`.
inline bool ReturnsWithoutBlocking(const std::string& fifo, const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread runner([&] {
        call();
        done.store(true);
    });
    bool freed = false;
    // Well beyond any open or stat; only a blocked call waits this long.
    for (int i = 0; i < 200 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done.load()) {
        // Both ends at once release a blocked open of either kind; the bytes
        // feed a blocked read even when the call holds a writing end itself.
        freed = true;
        int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            static const char kBytes[16] = "xxxxxxxxxxxxxxx";
            ssize_t put = write(fd, kBytes, sizeof kBytes);
            (void)put;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd >= 0) close(fd);
    }
    runner.join();
    return !freed;
}
