#include "serial/ttyinfo.h"

#include <cstring>

namespace {

// OEM_CHARSET, and FIXED_PITCH | FF_MODERN, as the platform numbers them.
constexpr uint8_t kOemCharset = 255;
constexpr uint8_t kFixedModern = 0x31;

}  // namespace

void SetInitialPortValues(TTYINFO* tty) {
    if (tty == nullptr) return;
    // `os`, `device_path` and the notice belong to the backend and the
    // caller; leave them.
    tty->port_number = 1;
    std::strcpy(tty->device_prefix, "COM");
    tty->connected.store(0);
    tty->local_echo = 0;
    tty->new_line = 0;
    tty->auto_wrap = 0;
    tty->use_cn_receive = 1;
    tty->display_errors = 1;
    tty->byte_size = 8;
    tty->flow_ctrl = 0;
    tty->parity = 0;
    tty->stop_bits = 0;
    tty->baud_rate = 9600;
    std::memset(tty->response, 0, sizeof tty->response);
    tty->response_expected.store(0);
    tty->response_state.store(0);
    tty->wait_ticks = 0;
    tty->display_font = nullptr;

    LOG_FONT& f = tty->log_font;
    std::memset(&f, 0, sizeof f);
    f.lfHeight = 12;
    f.lfCharSet = kOemCharset;
    f.lfPitchAndFamily = kFixedModern;
    std::strcpy(f.lfFaceName, "FixedSys");

    tty->text_color = 0;
    tty->reader_thread_id.store(0);
}

namespace {

// response_state: the count in the low 32 bits (an int32 as it is), the
// completion flag in bit 32, the arm number in the bits above it. The arm
// number wraps after 2^31 arms; a byte held across exactly that many re-arms
// is not a case.
constexpr uint64_t kCountBits = 0xFFFFFFFFu;
constexpr uint64_t kCompleteBit = uint64_t{1} << 32;
constexpr uint64_t kArmUnit = uint64_t{1} << 33;
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the hand-over must stay lock-free");

int32_t CountOf(uint64_t state) { return static_cast<int32_t>(static_cast<uint32_t>(state & kCountBits)); }

bool CompleteOf(uint64_t state) { return (state & kCompleteBit) != 0; }

// The same arm with another count and flag.
uint64_t WithCount(uint64_t state, int32_t count, bool complete) {
    return (state & ~(kCountBits | kCompleteBit)) | static_cast<uint32_t>(count) | (complete ? kCompleteBit : 0);
}

}  // namespace

// Receive thread only.
void CollectResponseByte(TTYINFO* tty, uint8_t byte) {
    if (tty == nullptr) return;
    CollectResponseByteAs(tty, ViewResponse(tty), byte);
}

// Receive thread only. Acquire pairs with ArmResponse's release: the window
// thread's reads of the previous response are over before a byte lands at
// index 0 again, and the expected length read after this view is the one
// of its arm or of a later one.
RESPONSE_VIEW ViewResponse(const TTYINFO* tty) {
    if (tty == nullptr) return kCompleteBit;
    return tty->response_state.load(std::memory_order_acquire);
}

// Receive thread only.
void CollectResponseByteAs(TTYINFO* tty, RESPONSE_VIEW seen, uint8_t byte) {
    if (tty == nullptr || CompleteOf(seen)) return;
    const int32_t n = CountOf(seen);
    if (n < 0) return;
    const int32_t expected = tty->response_expected.load(std::memory_order_acquire);
    if (n >= RESPONSE_MAX) {
        // A full buffer drops the byte; a count at or past the expected
        // length is complete all the same (a set state can put it there).
        if (n >= expected)
            tty->response_state.compare_exchange_strong(seen, WithCount(seen, n, true), std::memory_order_release,
                                                        std::memory_order_relaxed);
        return;
    }

    tty->response[n] = byte;
    // Count and completion in one step, after the byte. The exchange fails
    // only when the word changed since `seen`, which on the receive thread
    // means the window thread re-armed: the byte arrived before that arm,
    // belongs to the old response and is dropped. An `expected` already
    // stored by an arm in progress can only judge the arm that this arm's
    // store is about to replace, which nobody reads any more.
    tty->response_state.compare_exchange_strong(seen, WithCount(seen, n + 1, n + 1 >= expected),
                                                std::memory_order_release, std::memory_order_relaxed);
}

// Window thread only.
int32_t ResponseCount(const TTYINFO* tty) {
    if (tty == nullptr) return 0;
    return CountOf(tty->response_state.load(std::memory_order_acquire));
}

// Window thread only.
bool ResponseComplete(const TTYINFO* tty) {
    if (tty == nullptr) return false;
    return CompleteOf(tty->response_state.load(std::memory_order_acquire));
}

// Window thread only.
void ArmResponse(TTYINFO* tty, int32_t expected) {
    if (tty == nullptr) return;
    // Before the arm's store, whose release makes it visible with the arm.
    tty->response_expected.store(expected, std::memory_order_relaxed);
    // The receive thread changes only count and flag, never the arm number,
    // so reading the number and storing its successor loses nothing.
    const uint64_t now = tty->response_state.load(std::memory_order_relaxed);
    tty->response_state.store(WithCount(now, 0, false) + kArmUnit, std::memory_order_release);
}

// Window thread, with no receive thread collecting.
void SetResponseState(TTYINFO* tty, int32_t count, bool complete) {
    if (tty == nullptr) return;
    const uint64_t now = tty->response_state.load(std::memory_order_relaxed);
    tty->response_state.store(WithCount(now, count, complete), std::memory_order_release);
}

// Window thread only.
void TakeResponse(const TTYINFO* tty, RESPONSE_COPY* copy) {
    std::memset(copy, 0, sizeof(*copy));
    if (tty == nullptr) return;
    // One load of the count serves the whole copy; the receive thread stored
    // every byte it counts before publishing the count.
    int32_t n = ResponseCount(tty);
    if (n < 0) n = 0;
    if (n > RESPONSE_MAX) n = RESPONSE_MAX;
    std::memcpy(copy->bytes, tty->response, static_cast<size_t>(n));
    copy->count = n;
    copy->eval_len = n > ECHO_MAX_BYTES ? ECHO_MAX_BYTES : n;
}
