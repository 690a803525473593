// Arbitrary answers and sequencer state through the answer evaluators.
// The input is a fixed head, then the answer's bytes (missing head bytes
// read as 0, so every input is valid):
//   [0]      which evaluator (kPicks, modulo its size)
//   [1]      route: even: the bytes pass the hand-over and the sequencer's
//            ST_RECV tick (intake, then the evaluator of cur_cmd); odd: the
//            bytes are a raw RESPONSE_COPY handed to the evaluator at once
//   [2..5]   intake: the arm's expected length; raw: the copy's count
//   [6..9]   raw: the copy's eval_len
//   [10..13] read_remain   [14..17] read_addr    [18..21] file_offset
//   [22..25] file_size     [26..29] chunk_size   [30..33] expect_seq
//   [34]     write_seq     [35]     fail_count (modulo MAXFAIL + 1)
//   [36]     total_fail    [37..]   the answer's bytes
// Counts and lengths are little-endian int32. The raw route lets count and
// eval_len disagree with each other and with the bytes, so an evaluator
// that trusts them past the copy is found by ASan (the copy is a heap block
// of its exact size). Checks on the intake route: the state changes each
// evaluator may make and nothing else.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "protocol/frame_codec.h"
#include "protocol/loader_answers.h"
#include "protocol/memory_requests.h"
#include "sequencer/capture.h"
#include "sequencer/command_ids.h"
#include "sequencer/intake.h"
#include "sequencer/operations.h"
#include "sequencer/seqinfo.h"
#include "sequencer/sequencer.h"
#include "sequencer/session.h"
#include "sequencer/upgrade.h"
#include "serial/ttyinfo.h"
#include "tests/support/fake_port.h"
#include "tests/support/host_headless.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Reads the head; past the input's end every byte is 0.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : (at++, 0); }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
};

// Operation ids whose answers have an evaluator, as the sequencer dispatches
// them; the write packet's raw reading is picked through its own row.
constexpr int32_t kPicks[] = {
    ID_FWUG_INPROCESS, IDM_SEND_ONE_WRITE, IDM_GET_BL_ATTR, IDM_BL_GET_CRC, IDM_READ_FLASH,
    IDM_READ_EEPROM,   BTN_CAP,            BTN_RESET3856,   BTN_RESETCMD,   ID_RESET_RSVP,
    IDM_APP_RESET,     BTN_GO,             0,
};
constexpr size_t kPickCount = sizeof kPicks / sizeof kPicks[0];
constexpr int32_t kRawWritePacket = 0;  // EvaluateWritePacket on its own

// What every evaluator may leave behind, and what it must not touch.
void CheckState(const SEQINFO& now, const SEQINFO& before, int32_t id, const RESPONSE_COPY& copy,
                int write_result) {
    Check(now.seq_state == ST_RESET || now.seq_state == ST_START || now.seq_state == ST_WAIT);
    Check(now.read_addr == before.read_addr);
    Check(now.file_size == before.file_size);
    Check(now.chunk_size == before.chunk_size);
    Check(now.expect_seq == before.expect_seq);
    Check(now.file_offset >= before.file_offset);
    if (now.file_offset != before.file_offset) {
        // Only an accepted write packet advances, by one packet at most.
        Check(id == ID_FWUG_INPROCESS);
        Check(static_cast<int64_t>(now.file_offset) - before.file_offset <= CHUNK_SIZE_MAX);
    }
    if (id == IDM_READ_FLASH) {
        const bool more = copy.eval_len > 28 && before.read_remain != 0;
        Check(now.seq_state == (more ? ST_START : ST_RESET));
    }
    if (id == kRawWritePacket) {
        Check(write_result == WRITE_FAILED || write_result == WRITE_ACKNOWLEDGED || write_result == WRITE_SEQ_MISMATCH);
        if (write_result != WRITE_FAILED) Check(copy.eval_len >= 19);
    }
    // Evaluators add a few lines at most; a runaway append would show here.
    Check(headless::Pane(EDIT_DEBUG).size() < 4096);
    Check(headless::Pane(EDIT_RECV).size() < 4096);
}

void Evaluate(int32_t id, SESSION* s, const RESPONSE_COPY* copy, int* write_result) {
    if (id == kRawWritePacket) {
        *write_result = EvaluateWritePacket(s, copy);
        return;
    }
    const OPERATION* op = FindOperation(id);
    Check(op != nullptr && op->evaluate != nullptr);
    s->seq.seq_state = ST_RESET;  // as ST_RECV leaves it before the evaluator
    op->evaluate(s, copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TTYINFO* tty = new TTYINFO();
    static SESSION* session = new SESSION();
    headless::Reset();
    fake_port::Reset();
    SetInitialPortValues(tty);
    InitSession(session, headless::Host());
    headless::Attach(session);
    SessionSetPort(session, tty);
    SEQINFO& seq = session->seq;
    seq.log_to_file = 0;

    Reader in{data, size};
    const int32_t id = kPicks[in.Byte() % kPickCount];
    const bool raw = (in.Byte() & 1) != 0;
    const int32_t count_or_expected = in.Int();
    const int32_t eval_len = in.Int();
    seq.read_remain = in.Int();
    seq.read_addr = static_cast<uint32_t>(in.Int());
    seq.file_offset = in.Int();
    seq.file_size = in.Int();
    seq.chunk_size = in.Int();
    seq.expect_seq = in.Int();
    seq.write_seq = in.Byte();
    seq.fail_count = in.Byte() % (MAXFAIL + 1);
    seq.total_fail = in.Byte();
    seq.cur_cmd = id;
    const uint8_t* answer = in.at < size ? data + in.at : data + size;
    const size_t answer_len = in.at < size ? size - in.at : 0;

    const SEQINFO before = seq;
    int write_result = -1;
    if (raw) {
        // Exactly one record on the heap: a read past it is an ASan report.
        auto copy = std::make_unique<RESPONSE_COPY>();
        std::memcpy(copy->bytes, answer, answer_len < sizeof copy->bytes ? answer_len : sizeof copy->bytes);
        copy->count = count_or_expected;
        copy->eval_len = eval_len;
        Evaluate(id, session, copy.get(), &write_result);
        Check(seq.seq_state == ST_RESET || seq.seq_state == ST_START);
        return 0;
    }

    ArmResponse(tty, count_or_expected);
    for (size_t i = 0; i < answer_len; ++i) CollectResponseByte(tty, answer[i]);
    RESPONSE_COPY copy;
    IntakeResponse(session, &copy);
    headless::Reset();
    if (id == kRawWritePacket) {
        Evaluate(id, session, &copy, &write_result);
    } else {
        // The sequencer's own ST_RECV: intake again, then cur_cmd's evaluator
        // (or, with nothing collected, the no-answer rules).
        seq.seq_state = ST_RECV;
        tty->wait_ticks = 0;
        SequencerTick(session, TIMER_SEQ);
    }
    CheckState(seq, before, id, copy, write_result);
    return 0;
}
