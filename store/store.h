// Local files and settings of one session: the file layer with its one
// descriptor, where the files lie, the stored port number, baud rate and
// Destination, the trace log and the debug trace queue. Window thread (the
// session's own thread) only; no failure here is reported.
#pragma once

#include <cstdint>

#include "store/file_layer.h"
#include "store/paths.h"

struct TTYINFO;

constexpr int TRACE_QUEUE_MAX = 100;
// The trace file holds the Destination in bytes 0-6 and the trace log behind them.
constexpr int32_t TRACE_FILE_DESTINATION_BYTES = 7;

// Read index runs 0..100 and wraps only once it has passed 100, so the
// ring has one slot more than it may hold bytes.
struct TRACE_QUEUE {
    uint8_t slots[TRACE_QUEUE_MAX + 1];
    int read;
    int write;
    int count;
};

struct STORE {
    FILE_LAYER files;
    STORE_PATHS paths;
    TRACE_QUEUE trace;
};

// Nothing open, the platform's own drive root, an empty trace queue.
void InitStore(STORE* store);

// The Destination kept in the trace file: 1 with its seven characters
// (terminated) in `dest`; 0 when the file is missing or shorter, or one of
// them is a control character.
int ReadStoredDestination(STORE* store, char* dest);
// Keeps the first seven characters of `dest` in the trace file when the
// file exists.
void WriteStoredDestination(STORE* store, const char* dest);

void RestorePortNumber(STORE* store, TTYINFO* tty);
void RestoreBaudRate(STORE* store, TTYINFO* tty);
void StorePortNumber(STORE* store, const TTYINFO* tty);
void StoreBaudRate(STORE* store, const TTYINFO* tty);

// Appends to the trace file only while it already holds a Destination's
// seven bytes; never creates it.
void TraceLogAppend(STORE* store, const char* text, int32_t count);

void TraceQueueReset(TRACE_QUEUE* queue);
int TraceCount(const TRACE_QUEUE* queue);
uint8_t TracePop(TRACE_QUEUE* queue);
