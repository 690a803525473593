/*
 * Puts a sequencer context into its idle starting values.
 */
#include "sequencer/seqinfo.h"

void InitSeqInfo(SEQINFO* seq) {
    *seq = SEQINFO{};
    seq->seq_state = ST_RESET;
    seq->expect_seq = 1;
    seq->chunk_size = 20;
    seq->log_to_file = 1;
}
