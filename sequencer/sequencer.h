// The timer-driven state machine that sends a request, waits and evaluates
// the answer. Runs on the session's thread (the window thread).
#pragma once

#include <cstdint>

#include "protocol/frame_codec.h"

struct SESSION;
struct TTYINFO;

// The shortest complete answer frame: LF, 19 characters or more, CR.
constexpr int32_t ANSWER_FRAME_MIN = 19;

// A complete answer frame has been collected: LF first, CR last, at least
// ANSWER_FRAME_MIN bytes. Session's thread.
bool AnswerFrameIn(const TTYINFO* tty);
// Under fast timing, the wait for the answer of the last request is over.
bool FastWaitOver(const SESSION* s);
// Under strict answers, the frame of a buffer an answer is judged by: the
// last complete LF...CR frame of at least ANSWER_FRAME_MIN bytes, passing
// over a write packet's acknowledgement of the packet before (a late answer
// to that packet's resend). A late answer thus never mixes with the one it
// came ahead of. false when the buffer holds no such frame.
bool FindAnswerFrame(const SESSION* s, const uint8_t* bytes, int32_t count, int32_t* start, int32_t* length);
// A frame that can be trusted: LF, hex text, CR, and its CRC holds.
bool AnswerFrameSound(const RESPONSE_COPY* copy);

// WM_TIMER: one tick of the sequencer; ticks of other timers are ignored.
void SequencerTick(SESSION* s, int timer_id);

// BTN_SEND: starts a run when the port is closed and opens; with the port
// open it leaves the running sequence to go on with the new cur_cmd.
void StartOperation(SESSION* s, int notify_code);
