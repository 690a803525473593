#include "sequencer/upgrade.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "protocol/loader_answers.h"
#include "sequencer/command_ids.h"
#include "sequencer/intake.h"
#include "sequencer/run.h"
#include "sequencer/sequencer.h"
#include "sequencer/session.h"
#include "serial/ttyinfo.h"

namespace {

bool ReadChunkFromFile(SESSION* s, uint8_t* data, int32_t chunk, int32_t* wanted_out);

// The Data Size box is read up to this many characters.
constexpr int SIZE_TEXT_MAX = 100;

void StopBuild(SESSION* s, const char* message, RUN_OUTCOME outcome, int32_t error_kind) {
    PaneAppend(s, EDIT_RECV, message);
    s->seq.seq_state = ST_RESET;
    EndRun(s, outcome, error_kind);
}

void ReadFailed(SESSION* s) {
    StopBuild(s, "Error, Read function failed\r\n", RUN_OUTCOME::IMAGE_ERROR, RUN_ERROR_IMAGE_READ);
    PaneAppend(s, EDIT_DEBUG, "Error, Read function failed\r\n");
}

enum class ImageState { same, shrunk, changed };

// Each packet opens the image anew, so an image edited in place would mix
// old and new bytes in the device. A stamp that cannot be had counts as
// changed. Without a stamp (no "Firmware Upgrade" yet) nothing is compared.
// Continue compares with the same stamp, taken at the start: the packets
// already accepted came from the image as it was then, so only that image
// may complete them.
ImageState CheckImage(const SEQINFO& seq) {
    if (!seq.image_stamped) return ImageState::same;
    FILE_STAMP now;
    if (FileStampOf(seq.enc_path, &now) != 0) return ImageState::changed;
    if (now.size < seq.image_stamp.size) return ImageState::shrunk;
    if (now.size != seq.image_stamp.size || now.modified != seq.image_stamp.modified) return ImageState::changed;
    return ImageState::same;
}

// chunk_size is only ever set through ChunkSizeFromText; the clamp keeps a
// stray value from reaching past the packet buffers.
int32_t CurrentChunkSize(const SESSION* s) {
    int32_t size = s->seq.chunk_size;
    if (size < CHUNK_SIZE_MIN) return CHUNK_SIZE_MIN;
    if (size > CHUNK_SIZE_MAX) return CHUNK_SIZE_MAX;
    return size;
}

void ImageNotOpened(SESSION* s) {
    PaneAppend(s, EDIT_RECV, "\r\nError, failed to open the Reader.enc File, Ln 446");
    EndRun(s, RUN_OUTCOME::IMAGE_ERROR, RUN_ERROR_IMAGE_OPEN);
}

}  // namespace

void ChooseImageFile(SESSION* s) {
    const HOST* host = s->host;
    if (host->choose_image_file(host->context, s->seq.enc_path, ENC_PATH_MAX) == 1)
        PaneSetText(s, EDIT_ENCFILE, s->seq.enc_path);
}

int32_t ChunkSizeFromText(const char* text) {
    if (text[0] == '\0') return CHUNK_SIZE_MIN;
    int32_t value = ParseDecimal(text);
    if (value > CHUNK_SIZE_MAX) return CHUNK_SIZE_MAX;
    if (value < CHUNK_SIZE_MIN) return CHUNK_SIZE_MIN;
    return value;
}

int PrepareFirmwareUpgrade(SESSION* s) {
    SEQINFO& seq = s->seq;
    Trace(s, "Start");
    PanePrependLine(s, EDIT_DEBUG, "Begin Firmware Upgrade: ");
    seq.cur_cmd = ID_FWUG_INPROCESS;
    seq.write_seq = 0;
    seq.file_offset = 0;
    seq.total_fail = 0;
    s->packet_sends = 0;

    char size_text[SIZE_TEXT_MAX];
    PaneGetText(s, EDIT_SIZE, size_text, SIZE_TEXT_MAX);
    seq.chunk_size = ChunkSizeFromText(size_text);

    if (s->options.image != nullptr) {
        seq.file_size = s->options.image_size;
        if (s->options.resume) {
            seq.file_offset = s->options.resume_offset;
            seq.write_seq = s->options.resume_seq;
            // The packet at a resume point may have been stored already.
            s->packet_sends = 1;
        }
        return 1;
    }

    FILE_LAYER* files = &s->store.files;
    int32_t size = 0;
    if (FileOpenRead(files, seq.enc_path) != 0) {
        ImageNotOpened(s);
        return 0;
    }
    // An image whose size cannot be told (or does not fit the counters)
    // is refused like one that cannot be opened.
    int measured = FileMeasure(files, &size);
    FileClose(files);
    // The stamp that every packet compares with; one that disagrees with the
    // size just measured means the image is being written to right now.
    FILE_STAMP stamp;
    if (measured != 0 || FileStampOf(seq.enc_path, &stamp) != 0 || stamp.size != size) {
        ImageNotOpened(s);
        return 0;
    }
    seq.file_size = size;
    seq.image_stamp = stamp;
    seq.image_stamped = 1;
    return 1;
}

void FormatProgress(char* out, int cap, int32_t offset, int32_t size) {
    // Nothing to send is complete; the quotient has no value then.
    float percent = 100.0f;
    if (size > 0) {
        float quotient = static_cast<float>(offset) / static_cast<float>(size);
        percent = quotient * 100.0f;
    }
    std::snprintf(out, static_cast<size_t>(cap), "%.2f %%\r\n", static_cast<double>(percent));
}

void BuildWritePacket(SESSION* s, OUTGOING* out) {
    SEQINFO& seq = s->seq;
    char line[48];
    FormatProgress(line, sizeof line, seq.file_offset, seq.file_size);
    PaneAppend(s, EDIT_PROGRESS, line);
    if (s->host->progress != nullptr) s->host->progress(s->host->context, seq.file_offset, seq.file_size);
    std::snprintf(line, sizeof line, "Sequence %d\r\n", static_cast<int>(seq.write_seq));
    PaneAppend(s, EDIT_DEBUG, line);

    const int32_t chunk = CurrentChunkSize(s);
    uint8_t data[CHUNK_SIZE_MAX];
    int32_t wanted = 0;
    if (s->options.image != nullptr) {
        if (seq.file_offset >= seq.file_size) {
            StopBuild(s, "Firmware upgrade complete, select the 'G' (go) cmd.\r\n", RUN_OUTCOME::SUCCESS,
                      RUN_ERROR_NONE);
            return;
        }
        int32_t remaining = seq.file_size - seq.file_offset;
        wanted = remaining < chunk ? remaining : chunk;
        std::memcpy(data, s->options.image + seq.file_offset, static_cast<size_t>(wanted));
    } else if (!ReadChunkFromFile(s, data, chunk, &wanted)) {
        return;
    }
    for (int32_t i = wanted; i < chunk; ++i) data[i] = PACKET_FILLER;

    // Sequence number, then the data: 2 + 2 x 256 characters at most.
    char payload[2 + 2 * CHUNK_SIZE_MAX + 1];
    ByteToHex(payload, seq.write_seq);
    BytesToHex(payload + 2, data, chunk, true);

    seq.expect_seq = seq.write_seq;
    BuildRequestFrame(s, payload, seq.expect_seq, out);
    s->tty->wait_ticks = WRITE_WAIT_TICKS;
}

namespace {

// The window's way: the file opened, sought and read for every packet.
bool ReadChunkFromFile(SESSION* s, uint8_t* data, int32_t chunk, int32_t* wanted_out) {
    SEQINFO& seq = s->seq;
    FILE_LAYER* files = &s->store.files;
    if (FileOpenRead(files, seq.enc_path) != 0) {
        StopBuild(s, "Error, failed to open the Reader.enc File, Ln 874\r\n", RUN_OUTCOME::IMAGE_ERROR,
                  RUN_ERROR_IMAGE_OPEN);
        return false;
    }
    if (seq.file_offset >= seq.file_size) {
        StopBuild(s, "Firmware upgrade complete, select the 'G' (go) cmd.\r\n", RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE);
        FileClose(files);
        return false;
    }
    // Only the transfer: the test packet sends whatever the file holds.
    // A shrunk image ends the way its short read would.
    const ImageState image = seq.cur_cmd == ID_FWUG_INPROCESS ? CheckImage(seq) : ImageState::same;
    if (image != ImageState::same) {
        if (image == ImageState::shrunk)
            ReadFailed(s);
        else
            StopBuild(s, "Error, the Reader.enc File has changed since the upgrade started\r\n",
                      RUN_OUTCOME::IMAGE_ERROR, RUN_ERROR_IMAGE_CHANGED);
        FileClose(files);
        return false;
    }
    if (FileSeekStart(files, seq.file_offset) != 0) {
        StopBuild(s, "Error, lseek function failed\r\n", RUN_OUTCOME::IMAGE_ERROR, RUN_ERROR_IMAGE_SEEK);
        FileClose(files);
        return false;
    }

    int32_t remaining = seq.file_size - seq.file_offset;
    int32_t wanted = remaining < chunk ? remaining : chunk;
    if (FileRead(files, data, wanted) != 0) {
        ReadFailed(s);
        FileClose(files);
        return false;
    }
    FileClose(files);
    *wanted_out = wanted;
    return true;
}

}  // namespace

int EvaluateWritePacket(SESSION* s, const RESPONSE_COPY* response) {
    int outcome = ReadWriteAnswer(response, s->seq.expect_seq);
    int32_t code = ErrorReportCode(response);
    s->stats.last_device_code = code;
    if (code >= 0) {
        const char* message = LoaderErrorMessage(code);
        if (message != nullptr) PaneAppend(s, EDIT_DEBUG, message);
    }
    return outcome;
}

void EvaluateUpgradeAnswer(SESSION* s, const RESPONSE_COPY* response) {
    SEQINFO& seq = s->seq;
    int outcome = EvaluateWritePacket(s, response);
    if (s->options.strict_answers) {
        if (!AnswerFrameSound(response)) {
            PaneAppend(s, EDIT_DEBUG, "Answer not trusted: CRC or hex check failed\r\n");
            outcome = WRITE_FAILED;
        } else if (outcome == WRITE_SEQ_MISMATCH) {
            // Only a packet sent before can have lost its acknowledgement.
            if (s->packet_sends < 2) {
                PaneAppend(s, EDIT_DEBUG, "Error, the device is out of step (0x26 for a first send)\r\n");
                EndRun(s, RUN_OUTCOME::DEVICE_REFUSED, RUN_ERROR_OUT_OF_STEP, ERROR_SEQ_MISMATCH);
                return;
            }
            CountMismatchAccepted(s);
        }
    }
    if (outcome == WRITE_ACKNOWLEDGED && seq.total_fail != 0) {
        seq.total_fail = 0;
        Trace(s, "Clear total_fail\n");
    }

    if (WriteAccepted(outcome)) {
        seq.fail_count = 0;
        s->packet_sends = 0;
        seq.write_seq = static_cast<uint8_t>(seq.write_seq + 1);
        const int32_t chunk = CurrentChunkSize(s);
        // Saturates rather than overflowing past the end of a huge image.
        seq.file_offset = seq.file_offset > INT32_MAX - chunk ? INT32_MAX : seq.file_offset + chunk;
        if (seq.file_offset >= seq.file_size) {
            PaneAppend(s, EDIT_DEBUG, "Done! (success)\r\n");
            EndRun(s, RUN_OUTCOME::SUCCESS, RUN_ERROR_NONE);
            return;
        }
        PaneAppend(s, EDIT_DEBUG, "(success)\r\n");
        seq.seq_state = ST_START;
        return;
    }

    PaneAppend(s, EDIT_DEBUG, "failed\r\n");
    PaneAppend(s, EDIT_PROGRESS, "failed\r\n");
    char line[32];
    std::snprintf(line, sizeof line, "Sector = %d\r\n", static_cast<int>(seq.write_seq));
    PaneAppend(s, EDIT_PROGRESS, line);
    ++seq.fail_count;
    if (seq.fail_count < MAXFAIL) {
        CountResend(s);
        seq.seq_state = ST_START;
        return;
    }
    PaneAppend(s, EDIT_DEBUG, "Error, failed Firmware Upgrade with failed >= MAXFAIL\r\n");
    EndRun(s, RUN_OUTCOME::GAVE_UP, RUN_ERROR_MAXFAIL, s->stats.last_device_code);
}

void EvaluateSendOneWrite(SESSION* s, const RESPONSE_COPY* response) {
    PaneAppend(s, EDIT_DEBUG, "Send One Write\r\n");
    AppendReceivedField(s, EDIT_DEBUG, "", response, 10, 2);
}
