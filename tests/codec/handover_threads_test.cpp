// The receive thread collects a never-ending stream of consecutive byte
// values while the window thread arms, waits for completion and takes the
// response, over and over. Every completed response must hold exactly the
// expected count, and its bytes must be consecutive: a byte counted before
// it was stored, a byte of the old response counted into the new one, or a
// completion reopened after bytes were dropped, breaks one of them.
//
// Threads: the test body is the window thread; `receiver` is the receive
// thread. It is stopped and joined before anything is asserted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/codec/response_fixture.h"

namespace {

// What is wrong with one taken response; empty when nothing is.
std::string Fault(const RESPONSE_COPY& copy, int32_t expected) {
    if (copy.count != expected)
        return "count " + std::to_string(copy.count) + ", expected " + std::to_string(expected);
    for (int i = 1; i < copy.count; ++i)
        if (static_cast<uint8_t>(copy.bytes[i - 1] + 1) != copy.bytes[i])
            return "hole at " + std::to_string(i) + " of " + std::to_string(expected);
    return "";
}

}  // namespace

TEST(Handover, ReArmingWhileBytesArriveNeverMixesResponses) {
    auto tty = NewRecord();
    ArmResponse(tty.get(), 100);

    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        uint8_t value = 0;
        while (!stop.load(std::memory_order_relaxed)) CollectResponseByte(tty.get(), value++);
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string fault;
    int rounds = 0;
    for (; rounds < 300 && fault.empty(); ++rounds) {
        if (rounds % 3 == 0) {
            // Abandon an answer that cannot complete, while bytes flow, so
            // the next arm replaces an open response (the stream runs on
            // into it) and lands between a view and a publication.
            ArmResponse(tty.get(), 200);
            std::this_thread::yield();
        }
        const int32_t expected = 20 + rounds % 100;
        ArmResponse(tty.get(), expected);
        while (!ResponseComplete(tty.get()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (!ResponseComplete(tty.get())) {
            fault = "no completion, count " + std::to_string(ResponseCount(tty.get()));
        } else {
            RESPONSE_COPY copy;
            TakeResponse(tty.get(), &copy);
            fault = Fault(copy, expected);
        }
    }
    stop.store(true);
    receiver.join();

    EXPECT_EQ(fault, "") << "round " << rounds - 1;
    EXPECT_EQ(rounds, 300);
}
