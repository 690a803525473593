#include "store/store.h"

void TraceLogAppend(STORE* store, const char* text, int32_t count) {
    if (text == nullptr || count <= 0) return;
    // Opening for writing never creates the file: without it nothing is traced.
    if (FileOpenWrite(&store->files, store->paths.trace_file) != 0) return;
    // Bytes 0-6 belong to the Destination: a trace written into a shorter
    // file would be restored as the next start's Destination. The trace
    // starts once a Destination has been saved there.
    char destination[TRACE_FILE_DESTINATION_BYTES];
    if (FileRead(&store->files, destination, TRACE_FILE_DESTINATION_BYTES) == 0) {
        FileSeekEnd(&store->files);
        FileWrite(&store->files, text, count);
    }
    FileClose(&store->files);
}

void TraceQueueReset(TRACE_QUEUE* queue) {
    queue->read = 0;
    queue->write = 0;
    queue->count = 0;
}

int TraceCount(const TRACE_QUEUE* queue) { return queue->count; }

uint8_t TracePop(TRACE_QUEUE* queue) {
    if (queue->count == 0) return 0;
    if (queue->read > TRACE_QUEUE_MAX) queue->read = 0;
    uint8_t byte = queue->slots[queue->read];
    ++queue->read;
    --queue->count;
    return byte;
}
