// The simulated device. One thread per simulator owns the pty master and
// does all reading, answering and writing; the public calls take the mutex,
// change state and wake the thread through a pipe.
#include "tools/loader_sim/loader_sim.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/loader_sim/line_rate.h"

namespace {

using Clock = std::chrono::steady_clock;

// The eight-byte sequence that, seen outside a frame at kRawResetRate, moves the simulator from
// application mode into the loader at kLoaderRateAfterRawReset.
constexpr uint8_t kRawReset[8] = {0x01, 0x08, 0x00, 0x10, 0xC0, 0xE5, 0x3C, 0xC3};
constexpr size_t kFrameCap = 1200;  // longer than any request; more is noise
constexpr uint32_t kRawResetRate = 38400;
constexpr uint32_t kLoaderRateAfterRawReset = 57600;

// A queued write: its bytes go out no earlier than due, and one answer may be split over several
// of these.
struct PendingWrite {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

// seen counts the frames this fault has matched; ActingFault compares it with skip and times.
struct FaultState {
    SIM_FAULT fault;
    int seen = 0;
};

}  // namespace

// The fields below the mutex are changed only while it is held; the thread holds it all the time
// except during ppoll.
struct LOADER_SIM {
    SIM_OPTIONS options;

    std::mutex mutex;
    std::condition_variable changed;  // log grew, a drop finished
    std::thread thread;
    // A non-blocking pipe: Wake writes a byte to wake_write so that ppoll returns, and Run drains
    // wake_read.
    int wake_read = -1;
    int wake_write = -1;
    bool stop = false;

    int master = -1;
    int slave_keep = -1;  // held open so the master never sees a hang-up
    std::string slave_path;

    // false is application mode, in which only command 0x21 is heard, and hearing it switches back
    // to the loader.
    bool in_loader = true;
    // 0 accepts frames at any line rate; otherwise frames at another rate are logged but never
    // answered.
    uint32_t loader_baud = 0;
    bool muted = false;
    // While streaming, the thread writes a digit stream on every pass; streamed counts the bytes
    // the slave has taken.
    bool streaming = false;
    size_t streamed = 0;
    // Set by a DROP_LINE fault or SimDropLine; Run carries out the drop at the top of its next
    // pass.
    bool drop_requested = false;
    int drops = 0;

    std::vector<FaultState> faults;
    std::vector<SIM_RECEIVED> log;
    std::deque<PendingWrite> pending;

    std::vector<uint8_t> frame;
    bool in_frame = false;
    // The last bytes seen outside a frame, oldest first, up to eight, matched against kRawReset.
    uint8_t recent[8] = {};
    size_t recent_count = 0;

    std::vector<uint8_t> image;
    int images = 0;
    // The packet number the loader expects next, wrapping from 255 to 0.
    int next_packet = 0;
    bool have_packet = false;  // a packet of the current image is stored
    uint8_t eeprom[256] = {};

    // Paced line: the tool's bytes still on their way, when the last byte
    // taken off the line had fully arrived, and when the last byte written
    // will have fully left.
    std::deque<uint8_t> line_in;
    Clock::time_point rx_clock;
    Clock::time_point tx_clock;
};

namespace {

// The loader's CRC-16: generator 0x1020, initial 0, MSB first, no final XOR.
// A copy of its own, so that a fault in the tool's codec cannot hide behind
// the same fault in the device.
uint16_t SimCrc16(const uint8_t* bytes, size_t count) {
    // Each byte is XORed into the high byte and then shifted out bit by bit, with the generator
    // XORed in whenever the top bit leaves set.
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1020) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// -1 when any character is not a hex digit.
long HexField(const uint8_t* text, size_t digits) {
    long value = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = HexValue(text[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Writes exactly `digits` upper-case digits, high first, zero-padded, with higher bits dropped:
// 0x1F3 with 2 digits gives "F3".
void AppendHex(std::string& out, unsigned value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (4 * i)) & 0xF];
}

// Called without the mutex; the write result is ignored because any byte already in the pipe wakes
// ppoll as well.
void Wake(LOADER_SIM* sim) {
    char c = 1;
    ssize_t ignored = write(sim->wake_write, &c, 1);
    (void)ignored;
}

// Opens a pty pair and keeps both ends, the master for the thread and the slave so that the tool's
// close never hangs up the master; on failure it closes whatever it opened and leaves sim
// unchanged.
bool OpenPty(LOADER_SIM* sim) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return false;
    }
    // Raw until the tool sets its own line: no echo back to the device, no
    // line editing, no CR/LF translation.
    struct termios t {};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(slave, TCSANOW, &t);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Packet mode: the master learns when the tool purges its output.
    int packet_mode = 1;
    ioctl(master, TIOCPKT, &packet_mode);
    sim->master = master;
    sim->slave_keep = slave;
    sim->slave_path = name;
    // The link is made under a temporary name and renamed over link_path, so link_path switches to
    // the new slave in one step, as it does after a drop.
    if (!sim->options.link_path.empty()) {
        std::string tmp = sim->options.link_path + ".new";
        unlink(tmp.c_str());
        if (symlink(name, tmp.c_str()) == 0) rename(tmp.c_str(), sim->options.link_path.c_str());
    }
    return true;
}

void ClosePty(LOADER_SIM* sim) {
    if (sim->slave_keep >= 0) close(sim->slave_keep);
    sim->slave_keep = -1;
    if (sim->master >= 0) close(sim->master);
    sim->master = -1;
}

// Writes a .tmp file and renames it only after a full write and close, so image_file never holds a
// partial image; an empty image gives an empty file.
void WriteImageFile(LOADER_SIM* sim) {
    if (sim->options.image_file.empty()) return;
    std::string tmp = sim->options.image_file + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return;
    bool ok = sim->image.empty() || fwrite(sim->image.data(), 1, sim->image.size(), f) == sim->image.size();
    ok = fclose(f) == 0 && ok;
    if (ok) rename(tmp.c_str(), sim->options.image_file.c_str());
}

// Opens, appends one line and closes on each call, so the file is complete after every frame; raw
// entries show their bytes in hex, while framed ones show their text without LF and CR and with
// unprintable bytes as dots.
void WriteLogLine(LOADER_SIM* sim, const SIM_RECEIVED& entry) {
    if (sim->options.log_file.empty()) return;
    FILE* f = fopen(sim->options.log_file.c_str(), "ab");
    if (!f) return;
    std::string text;
    if (entry.command == -1) {
        text = "RAW";
        for (uint8_t b : entry.bytes) {
            text += ' ';
            AppendHex(text, b, 2);
        }
    } else {
        for (uint8_t b : entry.bytes)
            if (b != 0x0A && b != 0x0D) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    }
    std::string cmd;
    // Command -1 marks the raw reset; other negative values mark frames whose command could not be
    // read.
    if (entry.command >= 0) AppendHex(cmd, static_cast<unsigned>(entry.command), 2);
    else cmd = entry.command == -1 ? "raw" : "--";
    fprintf(f, "rate=%u cmd=%s seq=%d crc=%s answered=%s %s\n", entry.line_rate, cmd.c_str(), entry.sequence,
            entry.crc_ok ? "ok" : "bad", entry.answered ? "yes" : "no", text.c_str());
    fclose(f);
}

// The line goes to the file first, then the entry to the log, and then SimWaitReceived and
// SimDropLine waiters are woken.
void Record(LOADER_SIM* sim, SIM_RECEIVED entry) {
    WriteLogLine(sim, entry);
    sim->log.push_back(std::move(entry));
    sim->changed.notify_all();
}

// A response frame: LF, "01", the destination, Type, "01", data, the
// request's sequence byte, CRC, CR.
std::vector<uint8_t> MakeAnswer(const std::string& dest, const char* type, const std::string& data, int sequence,
                                int pad_to, bool bad_crc) {
    std::string text = "01" + dest + type + "01" + data;
    // total is the text so far plus sequence (2), CRC (4) and LF and CR (2); zeros are padded in
    // before the sequence up to pad_to, so a 20-character text with pad_to 120 gets 92 zeros and
    // becomes a 120-byte frame.
    int total = static_cast<int>(text.size()) + 2 + 4 + 2;
    if (pad_to > total) text.append(static_cast<size_t>(pad_to - total), '0');
    AppendHex(text, static_cast<unsigned>(sequence & 0xFF), 2);
    uint16_t crc = SimCrc16(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Adding 0x20 changes the CRC, so the answer keeps its form but fails the tool's check.
    if (bad_crc) crc = static_cast<uint16_t>(crc + 0x20);
    AppendHex(text, crc, 4);
    std::vector<uint8_t> out;
    out.push_back(0x0A);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x0D);
    return out;
}

// `stored_resend`: the request is a write packet the loader holds already.
const FaultState* ActingFault(LOADER_SIM* sim, int command, int sequence, bool stored_resend) {
    // Every matching fault counts the frame, even when an earlier one acts, and only the first in
    // the order added acts. With skip 2 and times 1, a fault acts on the third matching frame
    // only; times 0 means no limit. RESEND_26 faults count only stored resends.
    const FaultState* acting = nullptr;
    for (FaultState& f : sim->faults) {
        if (f.fault.command != -1 && f.fault.command != command) continue;
        if (f.fault.sequence != -1 && f.fault.sequence != sequence) continue;
        if (f.fault.kind == SIM_FAULT_RESEND_26 && !stored_resend) continue;
        ++f.seen;
        int n = f.seen - f.fault.skip;
        bool acts = n > 0 && (f.fault.times == 0 || n <= f.fault.times);
        if (acts && !acting) acting = &f;
    }
    return acting;
}

// Splits the bytes at i*size/pieces into near-equal parts, due gap_ms apart starting delay_ms from
// now; 10 bytes in 3 pieces give 3, 3 and 4 bytes. pieces is held to between 1 and the size, and
// an empty write still queues one empty piece.
void Queue(LOADER_SIM* sim, std::vector<uint8_t> bytes, int pieces, int gap_ms, int delay_ms) {
    if (pieces < 1) pieces = 1;
    if (static_cast<size_t>(pieces) > bytes.size()) pieces = static_cast<int>(std::max<size_t>(bytes.size(), 1));
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(delay_ms);
    size_t at = 0;
    for (int i = 0; i < pieces; ++i) {
        size_t end = bytes.size() * static_cast<size_t>(i + 1) / static_cast<size_t>(pieces);
        PendingWrite w;
        w.due = due + std::chrono::milliseconds(gap_ms * i);
        w.bytes.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end));
        sim->pending.push_back(std::move(w));
        at = end;
    }
}

// The defaults, type 83 with no data, are the answer for commands that need no data.
struct Answer {
    const char* type = "83";
    std::string data;
    bool none = false;
};

// Type 85 with the code as two hex digits.
Answer ErrorReport(int code) {
    Answer a;
    a.type = "85";
    AppendHex(a.data, static_cast<unsigned>(code & 0xFF), 2);
    return a;
}

// A resend of the packet stored last.
bool IsStoredResend(const LOADER_SIM* sim, int packet) {
    // The packet stored last is next_packet - 1 mod 256, and adding 255 keeps that non-negative:
    // with next_packet 0 after packet 255 it is 255.
    return sim->have_packet && packet == (sim->next_packet + 255) % 256;
}

// Capture and Go end the image; the next packet 0 starts a new one.
void EndImage(LOADER_SIM* sim) {
    sim->have_packet = false;
    sim->next_packet = 0;
}

// Stores a write packet and says what to answer. `packet` is its number.
Answer WritePacket(LOADER_SIM* sim, size_t frame_len, const uint8_t* payload, size_t payload_len, int packet,
                   bool store) {
    // The length checks run before the packet number is looked at, so a short frame or an odd
    // payload is refused whatever its number.
    if (frame_len < 27) return ErrorReport(0x24);
    if (payload_len % 2 != 0) return ErrorReport(0x25);
    Answer ack;
    AppendHex(ack.data, static_cast<unsigned>(packet), 2);
    // A resend of the stored packet is acknowledged without being stored again, so a lost ack does
    // not duplicate data.
    if (IsStoredResend(sim, packet)) return ack;
    // In turn includes 0 after 255: the numbers wrap, the image goes on.
    bool in_turn = sim->have_packet && packet == sim->next_packet;
    // Packet 0 out of turn starts a new image; any other number out of turn is refused, e.g.
    // packet 5 when 4 is expected.
    bool new_image = packet == 0 && !in_turn;
    if (!in_turn && !new_image) return ErrorReport(0x26);
    // With store false the packet is checked and acknowledged, but nothing changes.
    if (!store) return ack;
    std::vector<uint8_t> data;
    // The payload's first pair is the packet number and each following pair is one data byte; a
    // pair that is not hex is stored as 0.
    for (size_t i = 2; i + 1 < payload_len; i += 2) {
        long v = HexField(payload + i, 2);
        data.push_back(static_cast<uint8_t>(v < 0 ? 0 : v));
    }
    if (new_image) {
        sim->image.clear();
        ++sim->images;
    }
    sim->image.insert(sim->image.end(), data.begin(), data.end());
    sim->next_packet = (packet + 1) % 256;
    sim->have_packet = true;
    // The image file is rewritten after every stored packet, so it always matches what has been
    // stored.
    WriteImageFile(sim);
    return ack;
}

Answer LoaderAnswer(LOADER_SIM* sim, int command, const uint8_t* frame, size_t frame_len, const uint8_t* payload,
                    size_t payload_len, int packet, bool store) {
    Answer a;
    switch (command) {
    case 0x05: a.data = "0102"; break;
    case 0x21:
    case 0x45: break;
    case 0x40:
    case 0x42:
        if (store) EndImage(sim);
        break;
    case 0x41: return WritePacket(sim, frame_len, payload, payload_len, packet, store);
    case 0x43: {
        // Needs exactly 12 payload digits, an 8-digit address and a 4-digit length of at most 64;
        // the answer echoes the address, the length in 2 digits, and each byte as the low byte of
        // its own address.
        long addr = payload_len == 12 ? HexField(payload, 8) : -1;
        long len = payload_len == 12 ? HexField(payload + 8, 4) : -1;
        if (addr < 0 || len < 0) return ErrorReport(0x29);
        if (len > 64) return ErrorReport(0x28);
        AppendHex(a.data, static_cast<unsigned>(addr), 8);
        AppendHex(a.data, static_cast<unsigned>(len), 2);
        for (long i = 0; i < len; ++i) AppendHex(a.data, static_cast<unsigned>((addr + i) & 0xFF), 2);
        break;
    }
    // Reports the packet number the loader expects next.
    case 0x44: AppendHex(a.data, static_cast<unsigned>(sim->next_packet), 2); break;
    case 0x46: a.data = "0100020307"; break;
    case 0x47: {
        // Needs exactly 4 digits, a 2-digit address and a 2-digit length; the length is cut to 32,
        // and reads wrap at the end of the 256-byte eeprom.
        long addr = payload_len == 4 ? HexField(payload, 2) : -1;
        long len = payload_len == 4 ? HexField(payload + 2, 2) : -1;
        if (addr < 0 || len < 0) return ErrorReport(0x03);
        if (len > 32) len = 32;
        AppendHex(a.data, static_cast<unsigned>(addr), 2);
        AppendHex(a.data, static_cast<unsigned>(len), 2);
        for (long i = 0; i < len; ++i) AppendHex(a.data, sim->eeprom[(addr + i) & 0xFF], 2);
        break;
    }
    case 0x48: {
        // An address pair, then at most 7 data pairs (16 digits in all); data byte k goes to
        // address + k, wrapping at 256, and bytes before a bad pair stay written when the error is
        // returned.
        long addr = payload_len >= 4 ? HexField(payload, 2) : -1;
        if (addr < 0 || payload_len % 2 != 0 || payload_len > 16) return ErrorReport(0x03);
        for (size_t i = 2; i + 1 < payload_len; i += 2) {
            long v = HexField(payload + i, 2);
            if (v < 0) return ErrorReport(0x06);
            if (store) sim->eeprom[(addr + static_cast<long>(i / 2) - 1) & 0xFF] = static_cast<uint8_t>(v);
        }
        break;
    }
    // The CRC of the whole stored image, computed the same way as the frames' CRC.
    case 0x49: AppendHex(a.data, SimCrc16(sim->image.data(), sim->image.size()), 4); break;
    default: return ErrorReport(0x23);
    }
    (void)frame;
    return a;
}

void HandleFrame(LOADER_SIM* sim, const std::vector<uint8_t>& bytes) {
    SIM_RECEIVED entry;
    entry.bytes = bytes;
    entry.line_rate = sim->master >= 0 ? PtyLineRate(sim->master) : 0;
    entry.command = -2;
    entry.sequence = -1;
    entry.crc_ok = false;
    entry.answered = false;

    // Offsets in the text after the LF: destination 0..6, command 9..10, payload from 13, and the
    // sequence and CRC as the last 6 characters; 19 is the shortest text holding all of these with
    // an empty payload.
    const uint8_t* text = bytes.data() + 1;
    size_t len = bytes.size() - 2;  // without LF and CR
    if (len < 19) {
        Record(sim, std::move(entry));
        return;
    }
    long crc = HexField(text + len - 4, 4);
    entry.crc_ok = crc >= 0 && static_cast<uint16_t>(crc) == SimCrc16(text, len - 4);
    long code = HexField(text + 9, 2);
    long seq = HexField(text + len - 6, 2);
    entry.command = code < 0 ? -2 : static_cast<int>(code);
    entry.sequence = seq < 0 ? -1 : static_cast<int>(seq);
    const uint8_t* payload = text + 13;
    size_t payload_len = len - 19;
    // For a write packet the logged sequence is the packet number from the payload, and that is
    // what faults match and answers echo.
    if (entry.command == 0x41 && payload_len >= 2) {
        long packet = HexField(payload, 2);
        if (packet >= 0) entry.sequence = static_cast<int>(packet);
    }
    bool rate_ok = sim->loader_baud == 0 || entry.line_rate == sim->loader_baud;
    // A frame is answered only with a good CRC, a readable command, the simulator unmuted, and, in
    // the loader, the expected rate; in application mode only command 0x21 is heard.
    bool heard = entry.crc_ok && entry.command >= 0 && !sim->muted &&
                 (sim->in_loader ? rate_ok : entry.command == 0x21);
    if (!heard) {
        Record(sim, std::move(entry));
        return;
    }

    bool stored_resend = sim->in_loader && entry.command == 0x41 && IsStoredResend(sim, entry.sequence);
    const FaultState* fault = ActingFault(sim, entry.command, entry.sequence, stored_resend);
    int kind = fault ? fault->fault.kind : 0;
    int value = fault ? fault->fault.value : 0;
    // Only marks the drop; Run carries it out at the top of its next pass, after this frame is
    // logged, and no answer is sent.
    if (kind == SIM_FAULT_DROP_LINE) {
        sim->drop_requested = true;
        Record(sim, std::move(entry));
        return;
    }
    // Queues one byte now and another after value ms (2000 by default), and sends no answer.
    if (kind == SIM_FAULT_STALL) {
        Queue(sim, {0x13}, 1, 0, 0);
        Queue(sim, {0x11}, 1, 0, value ? value : 2000);
        Record(sim, std::move(entry));
        return;
    }
    std::string dest(reinterpret_cast<const char*>(text), 7);
    Answer answer;
    // A frame heard in application mode only switches back to the loader and gets the default
    // empty answer.
    if (!sim->in_loader) {
        sim->in_loader = true;  // the application resets into the loader
    } else if (kind == SIM_FAULT_ERROR) {
        answer = ErrorReport(value ? value : 0x02);
    } else if (kind == SIM_FAULT_RESEND_26) {
        answer = ErrorReport(0x26);
    } else {
        answer = LoaderAnswer(sim, entry.command, bytes.data(), bytes.size(), payload, payload_len,
                              entry.sequence, true);
        // Only a normal answer to a write packet has its ack changed, to the packet number plus
        // value (1 by default), mod 256.
        if (kind == SIM_FAULT_WRONG_ACK && entry.command == 0x41 && std::string(answer.type) == "83") {
            answer.data.clear();
            AppendHex(answer.data, static_cast<unsigned>((entry.sequence + (value ? value : 1)) & 0xFF), 2);
        }
    }
    // Every other fault still answers: LONG pads the frame to value bytes (120 by default), SPLIT
    // sends it in value pieces (3 by default) 5 ms apart, and DELAY holds it value ms (200 by
    // default).
    if (kind != SIM_FAULT_SILENT) {
        int pad = kind == SIM_FAULT_LONG ? (value ? value : 120) : 0;
        std::vector<uint8_t> out =
            MakeAnswer(dest, answer.type, answer.data, entry.sequence < 0 ? 0 : entry.sequence, pad,
                       kind == SIM_FAULT_BAD_CRC);
        int pieces = kind == SIM_FAULT_SPLIT ? (value ? value : 3) : 1;
        int delay = kind == SIM_FAULT_DELAY ? (value ? value : 200) : 0;
        Queue(sim, std::move(out), pieces, 5, delay);
        entry.answered = true;
    }
    Record(sim, std::move(entry));
}

void HandleRawReset(LOADER_SIM* sim) {
    SIM_RECEIVED entry;
    entry.bytes.assign(kRawReset, kRawReset + 8);
    entry.line_rate = PtyLineRate(sim->master);
    entry.command = -1;
    entry.sequence = -1;
    entry.crc_ok = true;
    entry.answered = false;
    // Always logged, but it switches to the loader only from application mode, at kRawResetRate
    // and unmuted, and then fixes the loader's rate.
    if (!sim->in_loader && entry.line_rate == kRawResetRate && !sim->muted) {
        sim->in_loader = true;
        sim->loader_baud = kLoaderRateAfterRawReset;
    }
    Record(sim, std::move(entry));
}

void Feed(LOADER_SIM* sim, uint8_t b) {
    // An LF always restarts framing, even in the middle of a frame, and empties the raw-reset
    // window.
    if (b == 0x0A) {
        sim->frame.assign(1, b);
        sim->in_frame = true;
        sim->recent_count = 0;
        return;
    }
    if (sim->in_frame) {
        // A frame that reaches kFrameCap without a CR is dropped without a log entry, together
        // with the byte that found it full, and later bytes up to the next LF go to the raw-reset
        // window.
        if (sim->frame.size() >= kFrameCap) {
            sim->in_frame = false;
            sim->frame.clear();
            return;
        }
        sim->frame.push_back(b);
        if (b == 0x0D) {
            sim->in_frame = false;
            std::vector<uint8_t> done;
            done.swap(sim->frame);
            HandleFrame(sim, done);
        }
        return;
    }
    // Outside a frame: look for the raw reset in the last eight bytes.
    if (sim->recent_count == 8) {
        memmove(sim->recent, sim->recent + 1, 7);
        sim->recent_count = 7;
    }
    sim->recent[sim->recent_count++] = b;
    if (sim->recent_count == 8 && memcmp(sim->recent, kRawReset, 8) == 0) {
        sim->recent_count = 0;
        HandleRawReset(sim);
    }
}

// Closing and reopening gives the tool a new slave and loses queued answers, partial frames and
// bytes still on the line, while loader state and the image stay as they were.
void DoDrop(LOADER_SIM* sim) {
    sim->drop_requested = false;
    ClosePty(sim);
    sim->pending.clear();
    sim->in_frame = false;
    sim->frame.clear();
    sim->recent_count = 0;
    sim->line_in.clear();
    OpenPty(sim);
    ++sim->drops;
    sim->changed.notify_all();
}

// One character on the line: 10 bits at the rate the tool set. Zero when
// unpaced or when the rate cannot be read.
Clock::duration CharTime(LOADER_SIM* sim) {
    if (!sim->options.pace || sim->master < 0) return Clock::duration::zero();
    uint32_t rate = PtyLineRate(sim->master);
    if (rate == 0) return Clock::duration::zero();
    // Ten bits per character: at 9600 one character takes 10e9/9600, about 1,041,666 ns.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / rate));
}

// Writes what is due; a write the slave does not take now stays queued
// (answers) or is dropped (the stream). Paced, a write goes out one
// character time a byte from when it fell due or the line fell idle.
void FlushDue(LOADER_SIM* sim, Clock::duration char_time) {
    const bool paced = char_time > Clock::duration::zero();
    Clock::time_point now = Clock::now();
    // Writes leave in queue order, so a later piece never overtakes one still waiting.
    while (!sim->pending.empty() && sim->pending.front().due <= now && sim->master >= 0) {
        PendingWrite& w = sim->pending.front();
        size_t count = w.bytes.size();
        if (paced) {
            // tx_clock is moved up to the due time so that an idle line does not bank credit from
            // before the write fell due.
            if (sim->tx_clock < w.due) sim->tx_clock = w.due;
            // The number of characters that have had time to leave since tx_clock: 3.5 ms at about
            // 1.04 ms a character lets 3 bytes out.
            auto carried = (now - sim->tx_clock) / char_time;
            if (carried <= 0) break;
            count = std::min(count, static_cast<size_t>(carried));
        }
        // A short write leaves the rest of the piece at the front of the queue for the next pass.
        ssize_t n = write(sim->master, w.bytes.data(), count);
        if (n < 0) break;
        sim->tx_clock += char_time * n;
        w.bytes.erase(w.bytes.begin(), w.bytes.begin() + n);
        if (!w.bytes.empty()) break;
        sim->pending.pop_front();
    }
    // Each block continues the digit sequence from the count the slave actually took, so the
    // stream stays unbroken after a short write.
    if (sim->streaming && sim->master >= 0) {
        uint8_t block[64];
        for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>('0' + (sim->streamed + i) % 10);
        ssize_t n = write(sim->master, block, sizeof block);
        if (n > 0) sim->streamed += static_cast<size_t>(n);
    }
}

// Reads all the pty holds. In packet mode each read starts with a status
// byte: data follows a zero; a flush of the tool's output (its port purged
// at open and close, as a UART's transmit queue would be) drops the bytes
// still on their way. Unpaced, the bytes are taken at once.
void ReadMaster(LOADER_SIM* sim, Clock::duration char_time) {
    uint8_t buf[1 + 512];
    for (;;) {
        if (sim->master < 0) return;
        ssize_t n = read(sim->master, buf, sizeof buf);
        if (n <= 0) return;
        // A status byte other than data carries no data; a flush of the tool's output empties the
        // bytes still in transit.
        if (buf[0] != TIOCPKT_DATA) {
            if (buf[0] & TIOCPKT_FLUSHWRITE) sim->line_in.clear();
            continue;
        }
        if (char_time <= Clock::duration::zero()) {
            for (ssize_t i = 1; i < n; ++i) Feed(sim, buf[i]);
            continue;
        }
        // An idle line starts carrying the first byte now.
        if (sim->line_in.empty()) sim->rx_clock = std::max(sim->rx_clock, Clock::now());
        sim->line_in.insert(sim->line_in.end(), buf + 1, buf + n);
    }
}

// Paced: takes off the line the bytes it has carried by now, one character
// time each.
void TakeCarried(LOADER_SIM* sim, Clock::duration char_time) {
    if (sim->line_in.empty()) return;
    if (char_time <= Clock::duration::zero()) {
        // The rate went unreadable: what waits is taken as it is.
        std::deque<uint8_t> bytes;
        bytes.swap(sim->line_in);
        for (uint8_t b : bytes) Feed(sim, b);
        return;
    }
    // If 5 character times have passed since rx_clock and 3 bytes wait, all 3 are fed and rx_clock
    // advances by 3 character times.
    auto carried = (Clock::now() - sim->rx_clock) / char_time;
    while (carried-- > 0 && !sim->line_in.empty()) {
        uint8_t b = sim->line_in.front();
        sim->line_in.pop_front();
        sim->rx_clock += char_time;
        Feed(sim, b);
    }
}

void Run(LOADER_SIM* sim) {
    using std::chrono::milliseconds;
    std::unique_lock<std::mutex> lock(sim->mutex);
    while (!sim->stop) {
        if (sim->drop_requested) DoDrop(sim);
        Clock::duration char_time = CharTime(sim);
        FlushDue(sim, char_time);
        Clock::time_point now = Clock::now();
        // Wakes at least every 50 ms, or every 1 ms while streaming, so that stream blocks are
        // written about once a millisecond.
        Clock::time_point wake = now + (sim->streaming ? milliseconds(1) : milliseconds(50));
        if (!sim->pending.empty()) {
            Clock::time_point next = sim->pending.front().due;
            if (next <= now) next = sim->tx_clock + char_time;  // paced: the next character
            if (next <= now) next = now + milliseconds(1);      // the slave's queue is full
            wake = std::min(wake, next);
        }
        // Paced input wakes the thread when the next byte on the line will have fully arrived.
        if (!sim->line_in.empty()) wake = std::min(wake, sim->rx_clock + char_time);
        struct pollfd fds[2] = {{sim->wake_read, POLLIN, 0}, {sim->master, POLLIN, 0}};
        auto wait_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count();
        if (wait_ns < 0) wait_ns = 0;
        struct timespec timeout = {static_cast<time_t>(wait_ns / 1'000'000'000),
                                   static_cast<long>(wait_ns % 1'000'000'000)};
        // The lock is released only around ppoll, so the public calls can change state meanwhile.
        lock.unlock();
        // Without a master, as after a failed reopen, only the wake pipe is polled.
        ppoll(fds, sim->master >= 0 ? 2 : 1, &timeout, nullptr);
        lock.lock();
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // The pipe is emptied so that earlier wakes do not make the next ppoll return at once.
            while (read(sim->wake_read, drain, sizeof drain) > 0) {
            }
        }
        ReadMaster(sim, char_time);
        TakeCarried(sim, char_time);
    }
    ClosePty(sim);
}

}  // namespace

// Sets everything up before the thread starts, so no lock is needed here; the eeprom starts as
// each address XORed with 0x5A, the log file is truncated, and the image file is written empty.
LOADER_SIM* SimStart(const SIM_OPTIONS& options) {
    LOADER_SIM* sim = new LOADER_SIM;
    sim->options = options;
    sim->in_loader = !options.app_mode;
    sim->loader_baud = options.loader_baud;
    for (int i = 0; i < 256; ++i) sim->eeprom[i] = static_cast<uint8_t>(i ^ 0x5A);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete sim;
        return nullptr;
    }
    sim->wake_read = wake[0];
    sim->wake_write = wake[1];
    if (!OpenPty(sim)) {
        close(wake[0]);
        close(wake[1]);
        delete sim;
        return nullptr;
    }
    if (!options.log_file.empty()) {
        FILE* f = fopen(options.log_file.c_str(), "wb");
        if (f) fclose(f);
    }
    WriteImageFile(sim);
    sim->thread = std::thread(Run, sim);
    return sim;
}

// stop is set under the lock and the thread is woken and joined before the pipe is closed, so Run
// never polls a closed descriptor.
void SimStop(LOADER_SIM* sim) {
    if (!sim) return;
    {
        std::lock_guard<std::mutex> lock(sim->mutex);
        sim->stop = true;
    }
    Wake(sim);
    sim->thread.join();
    close(sim->wake_read);
    close(sim->wake_write);
    if (!sim->options.link_path.empty()) unlink(sim->options.link_path.c_str());
    delete sim;
}

std::string SimSlavePath(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->slave_path;
}

// The link path when one was asked for, otherwise the slave's own path.
std::string SimDevicePath(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->options.link_path.empty() ? sim->slave_path : sim->options.link_path;
}

void SimAddFault(LOADER_SIM* sim, const SIM_FAULT& fault) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    sim->faults.push_back(FaultState{fault, 0});
}

void SimClearFaults(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    sim->faults.clear();
}

// The first item is the kind with an optional value, hex for error and decimal otherwise; later
// items are cmd (hex), seq, times and skip. "delay=500,cmd=41,times=2" delays answers to command
// 0x41 by 500 ms, twice. Unknown keys, a later key without a value, or trailing characters fail,
// and *fault is set only on success.
bool SimParseFault(const std::string& text, SIM_FAULT* fault) {
    static const struct {
        const char* name;
        int kind;
    } kKinds[] = {{"silent", SIM_FAULT_SILENT}, {"error", SIM_FAULT_ERROR},     {"wrong-ack", SIM_FAULT_WRONG_ACK},
                  {"bad-crc", SIM_FAULT_BAD_CRC}, {"long", SIM_FAULT_LONG},     {"split", SIM_FAULT_SPLIT},
                  {"delay", SIM_FAULT_DELAY},     {"drop", SIM_FAULT_DROP_LINE},
                  {"stall", SIM_FAULT_STALL},     {"resend-26", SIM_FAULT_RESEND_26}};
    SIM_FAULT f;
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string val = eq == std::string::npos ? "" : item.substr(eq + 1);
        char* end = nullptr;
        long number = val.empty() ? 0 : strtol(val.c_str(), &end, (first && key == "error") || key == "cmd" ? 16 : 10);
        if (!val.empty() && (end == nullptr || *end != '\0')) return false;
        if (first) {
            bool known = false;
            for (const auto& k : kKinds)
                if (key == k.name) {
                    f.kind = k.kind;
                    known = true;
                }
            if (!known) return false;
            f.value = static_cast<int>(number);
            first = false;
        } else if (key == "cmd" && !val.empty()) {
            f.command = static_cast<int>(number);
        } else if (key == "seq" && !val.empty()) {
            f.sequence = static_cast<int>(number);
        } else if (key == "times" && !val.empty()) {
            f.times = static_cast<int>(number);
        } else if (key == "skip" && !val.empty()) {
            f.skip = static_cast<int>(number);
        } else {
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *fault = f;
    return true;
}

std::vector<uint8_t> SimImage(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->image;
}

int SimImagesBegun(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->images;
}

std::vector<SIM_RECEIVED> SimLog(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->log;
}

size_t SimReceivedCount(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->log.size();
}

void SimClearLog(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    sim->log.clear();
}

// Returns false on timeout; SimClearLog empties the log, so the count is taken from the last
// clear.
bool SimWaitReceived(LOADER_SIM* sim, size_t count, int timeout_ms) {
    std::unique_lock<std::mutex> lock(sim->mutex);
    return sim->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return sim->log.size() >= count; });
}

uint32_t SimLineRate(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->master >= 0 ? PtyLineRate(sim->master) : 0;
}

bool SimInLoader(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->in_loader;
}

uint32_t SimLoaderBaud(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->loader_baud;
}

int SimDropCount(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->drops;
}

// Queues unsolicited bytes like an answer, then wakes the thread so that they go out without
// waiting for the poll timeout.
void SimSendRaw(LOADER_SIM* sim, const std::vector<uint8_t>& bytes, int pieces, int gap_ms) {
    {
        std::lock_guard<std::mutex> lock(sim->mutex);
        Queue(sim, bytes, pieces, gap_ms, 0);
    }
    Wake(sim);
}

void SimSetStreaming(LOADER_SIM* sim, bool on) {
    {
        std::lock_guard<std::mutex> lock(sim->mutex);
        sim->streaming = on;
    }
    Wake(sim);
}

size_t SimStreamedCount(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    return sim->streamed;
}

// Counts the bytes not yet written, including the rest of a piece that was partly written.
size_t SimPendingBytes(LOADER_SIM* sim) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    size_t n = 0;
    for (const PendingWrite& w : sim->pending) n += w.bytes.size();
    return n;
}

// No wake is needed: muting only affects frames handled after it.
void SimSetMuted(LOADER_SIM* sim, bool muted) {
    std::lock_guard<std::mutex> lock(sim->mutex);
    sim->muted = muted;
}

// Asks Run for a drop on its next pass and waits up to 5 s for the drop count to rise above its
// value at the call.
bool SimDropLine(LOADER_SIM* sim) {
    std::unique_lock<std::mutex> lock(sim->mutex);
    int before = sim->drops;
    sim->drop_requested = true;
    lock.unlock();
    Wake(sim);
    lock.lock();
    return sim->changed.wait_for(lock, std::chrono::seconds(5), [&] { return sim->drops > before; });
}
