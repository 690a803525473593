/*
 * Stands in for the serial backend with one process-wide FakePort record that the backend calls
 * update and the fake_port functions read. OpenPort counts every call, takes its result from the
 * queued results before the default, and on success remembers the record so that Deliver knows
 * where to send bytes. TransmitByte records each byte and gathers a frame from LF to CR; on the CR
 * it answers from the queue or, failing that, the responder, feeding the reply through
 * CollectResponseByte. Reset replaces the whole record, so counts, queues and the remembered
 * record start over together.
 */
#include "tests/support/fake_port.h"

#include <deque>

#include "serial/port.h"
#include "serial/port_backend.h"

namespace {

// The counters only grow until Reset; record is the port record last opened successfully, and it
// is cleared when that record's OS share is freed.
struct FakePort {
    std::deque<bool> open_results;
    bool default_open = true;
    int opens = 0;
    int successful_opens = 0;
    std::vector<uint32_t> open_bauds;
    int closes = 0;
    bool apply_result = true;
    int applies = 0;
    std::vector<uint8_t> sent;
    std::vector<std::string> frames;
    std::string frame;  // the frame being transmitted
    std::deque<std::string> answers;
    std::function<std::string(const std::string&)> responder;
    TTYINFO* record = nullptr;
};

// A function-local static, so the state exists on first use from any test and is shared by all of
// them.
FakePort& fake() {
    static FakePort f;
    return f;
}

// Bytes go through CollectResponseByte one at a time and in order, so the record collects them
// exactly as it would collect bytes arriving from a line.
int DeliverTo(TTYINFO* tty, const std::string& bytes) {
    if (tty == nullptr || !tty->connected.load()) return 0;
    for (char c : bytes) CollectResponseByte(tty, static_cast<uint8_t>(c));
    return static_cast<int>(bytes.size());
}

}  // namespace

// --- The backend ---------------------------------------------------------

// No share of its own: the record's os stays null.
bool MakePortOs(TTYINFO*) { return true; }

void FreePortOs(TTYINFO* tty) {
    if (fake().record == tty) fake().record = nullptr;
}

int MakeDisplayFont(TTYINFO* tty) { return tty == nullptr ? 0 : 1; }

bool OpenPort(TTYINFO* tty) {
    if (tty == nullptr) return false;
    FakePort& f = fake();
    ++f.opens;
    f.open_bauds.push_back(tty->baud_rate);
    // The call is counted and its baud logged before this check, so an open of a record that is
    // already connected counts as a failed open without using up a queued result.
    if (tty->connected.load()) return false;
    bool ok = f.default_open;
    if (!f.open_results.empty()) {
        ok = f.open_results.front();
        f.open_results.pop_front();
    }
    if (!ok) return false;
    ++f.successful_opens;
    f.record = tty;
    f.frame.clear();
    tty->connected.store(1);
    return true;
}

bool ApplyPortSettings(TTYINFO* tty) {
    if (tty == nullptr) return false;
    ++fake().applies;
    return fake().apply_result;
}

int ClosePort(TTYINFO* tty) {
    if (tty == nullptr) return 0;
    if (!tty->connected.load()) return 1;
    tty->connected.store(0);
    ++fake().closes;
    return 1;
}

uint32_t ReceiveLoop(TTYINFO*) { return 1; }

uint32_t ReadQueuedBytes(TTYINFO*, uint8_t*, uint32_t) { return 0; }

int DrainPort(TTYINFO* tty) { return tty != nullptr ? 1 : 0; }

int TransmitByte(TTYINFO* tty, uint8_t byte) {
    if (tty == nullptr) return 0;
    FakePort& f = fake();
    f.sent.push_back(byte);
    // An LF starts a new frame and drops any partial one, so stray bytes sent before it never show
    // in SentFrames.
    if (byte == 0x0A) f.frame.clear();
    f.frame.push_back(static_cast<char>(byte));
    if (byte != 0x0D) return 1;

    std::string frame;
    // The swap leaves f.frame empty for the next frame: "\nAB\r" is stored whole, and the byte
    // after it starts from nothing.
    frame.swap(f.frame);
    f.frames.push_back(frame);
    std::string answer;
    if (!f.answers.empty()) {
        answer = f.answers.front();
        f.answers.pop_front();
    } else if (f.responder) {
        answer = f.responder(frame);
    }
    DeliverTo(tty, answer);
    return 1;
}

// --- Test control --------------------------------------------------------

namespace fake_port {

void Reset() { fake() = FakePort{}; }

void QueueOpenResults(const std::vector<bool>& results) {
    for (bool r : results) fake().open_results.push_back(r);
}
void SetDefaultOpenResult(bool ok) { fake().default_open = ok; }
int OpenCount() { return fake().opens; }
int SuccessfulOpens() { return fake().successful_opens; }
const std::vector<uint32_t>& OpenBaudRates() { return fake().open_bauds; }
int CloseCount() { return fake().closes; }

void SetApplyResult(bool ok) { fake().apply_result = ok; }
int ApplyCount() { return fake().applies; }

const std::vector<uint8_t>& Sent() { return fake().sent; }
std::string SentText() { return std::string(fake().sent.begin(), fake().sent.end()); }
const std::vector<std::string>& SentFrames() { return fake().frames; }
void ClearSent() {
    fake().sent.clear();
    fake().frames.clear();
    fake().frame.clear();
}

void QueueAnswer(const std::string& bytes) { fake().answers.push_back(bytes); }
void SetResponder(std::function<std::string(const std::string&)> responder) {
    fake().responder = std::move(responder);
}
int Deliver(const std::string& bytes) { return DeliverTo(fake().record, bytes); }

}  // namespace fake_port
