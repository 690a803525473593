/*
 * Keeps each port's resume point in a small JSON file. ResumeStatePath derives the file name from
 * the port, SaveResumeState writes the fields through WriteFileAtomically, and LoadResumeState
 * reads them back. LoadResumeState rejects a file that is oversized, malformed, foreign, for
 * another port or internally inconsistent. PlanResume then compares a loaded state with the
 * current image hash, image size and Data Size, and decides whether to resume or start afresh,
 * always giving a message for the user. ClearResumeState removes the file.
 */
#include "cli/resume_state.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/atomic_file.h"

namespace {

using json = nlohmann::ordered_json;

// Marks the file as ours and its layout; another value is a foreign file.
constexpr char kFormat[] = "tessmar-resume-1";
// A larger file is refused before it is read, so it is never loaded into memory.
constexpr size_t kFileMax = 64 * 1024;
constexpr int32_t kDataSizeMin = 20;
constexpr int32_t kDataSizeMax = 256;

// Requires exactly `length` characters, all lowercase hex; uppercase digits fail, which matches
// the form Sha256Hex produces.
bool IsLowerHex(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A field of the wanted kind, or false.
bool GetString(const json& o, const char* key, std::string* out) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

bool GetInt(const json& o, const char* key, int32_t* out) {
    auto it = o.find(key);
    // Only JSON integers pass; 12.0 or "12" count as missing.
    if (it == o.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    // Values outside the int32 range are rejected rather than truncated.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Why the fields cannot be a resume point; "" when they can.
std::string Inconsistency(const RESUME_STATE& s) {
    if (!IsLowerHex(s.image_sha256, 64)) return "no image SHA-256";
    if (s.data_size < kDataSizeMin || s.data_size > kDataSizeMax) return "Data Size out of range";
    // The Data Size check above runs first, so the modulo never divides by zero; with Data Size
    // 128, offset 384 passes and 400 fails.
    if (s.offset < 0 || s.offset % s.data_size != 0) return "offset not on a packet boundary";
    // Both start at 0 and step together, one packet at a time.
    if (s.write_seq != (s.offset / s.data_size) % 256) return "sequence number does not match the offset";
    return "";
}

RESUME_LOAD Unusable(const std::string& path, const std::string& why, std::string* message) {
    *message = "resume state " + path + " is unusable (" + why + ")";
    return RESUME_LOAD::UNUSABLE;
}

}  // namespace

std::string ResumeStatePath(const std::string& folder, const std::string& port) {
    // Only characters safe in a file name on every system; the port is also
    // inside the file, so two ports that map alike are still told apart.
    std::string name;
    // Each run of unsafe characters becomes one underscore, and a name never starts with a dot or
    // an underscore, so "/dev/ttyUSB0" becomes "dev_ttyUSB0" and "COM3" stays as it is.
    for (char c : port) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          (c == '.' && !name.empty());
        if (safe)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    // A port made only of unsafe characters still gets a file name.
    if (name.empty()) name = "port";
    return (std::filesystem::path(folder) / ("resume-" + name + ".json")).string();
}

RESUME_LOAD LoadResumeState(const std::string& path, const std::string& port, RESUME_STATE* state,
                            std::string* message) {
    *state = RESUME_STATE{};
    message->clear();
    std::error_code ec;
    // A missing file is the normal case and carries no message; an error from exists also ends up
    // here as NONE.
    if (!std::filesystem::exists(path, ec)) return RESUME_LOAD::NONE;
    if (!std::filesystem::is_regular_file(path, ec)) return Unusable(path, "not a file", message);
    // A failed size query counts as too large, because file_size reports that failure only through
    // ec.
    if (std::filesystem::file_size(path, ec) > kFileMax || ec) return Unusable(path, "too large", message);
    std::ifstream in(path, std::ios::binary);
    if (!in) return Unusable(path, "cannot be read", message);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Parses without exceptions; a syntax error yields a discarded value, which is checked next.
    const json o = json::parse(text, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return Unusable(path, "not a state file", message);
    std::string format;
    if (!GetString(o, "format", &format) || format != kFormat) return Unusable(path, "not a state file of this program", message);
    RESUME_STATE s;
    if (!GetString(o, "port", &s.port) || !GetString(o, "image_sha256", &s.image_sha256) ||
        !GetString(o, "image_path", &s.image_path) || !GetInt(o, "data_size", &s.data_size) ||
        !GetInt(o, "offset", &s.offset) || !GetInt(o, "write_seq", &s.write_seq))
        return Unusable(path, "fields missing", message);
    // A file copied from another port is refused by the port stored inside it, even when two ports
    // map to the same file name.
    if (s.port != port) return Unusable(path, "it belongs to port " + s.port, message);
    const std::string why = Inconsistency(s);
    if (!why.empty()) return Unusable(path, why, message);
    *state = s;
    return RESUME_LOAD::LOADED;
}

bool SaveResumeState(const std::string& path, const RESUME_STATE& s, std::string* message) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // An error while creating the folder stops the save before any file is written; with no folder
    // part, ec stays clear.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
        *message = folder.string() + ": " + ec.message();
        return false;
    }
    const json o = {
        {"format", kFormat},       {"port", s.port},           {"image_sha256", s.image_sha256},
        {"image_path", s.image_path}, {"data_size", s.data_size}, {"offset", s.offset},
        {"write_seq", s.write_seq},
    };
    // Writes compact one-line JSON; invalid UTF-8 in the strings is replaced rather than thrown
    // on.
    return WriteFileAtomically(path, o.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", message);
}

bool ClearResumeState(const std::string& path, std::string* message) {
    std::error_code ec;
    // remove reports no error for a file that does not exist, so clearing a missing state counts
    // as success.
    std::filesystem::remove(path, ec);
    if (ec) {
        *message = path + ": " + ec.message();
        return false;
    }
    return true;
}

RESUME_PLAN PlanResume(RESUME_LOAD load, const RESUME_STATE& state, const std::string& load_message,
                       const std::string& image_sha256, int64_t image_size, int32_t data_size) {
    RESUME_PLAN plan;
    switch (load) {
        case RESUME_LOAD::NONE:
            plan.message = "no interrupted upgrade to resume on this port; starting afresh";
            return plan;
        case RESUME_LOAD::UNUSABLE:
            plan.message = load_message + "; starting afresh";
            return plan;
        case RESUME_LOAD::LOADED:
            break;
    }
    // The checks run in this order, so a different image is reported even when the Data Size
    // differs too.
    if (state.image_sha256 != image_sha256) {
        plan.message = "the interrupted upgrade on this port was of another image (" + state.image_path +
                       "); starting afresh";
        return plan;
    }
    if (state.data_size != data_size) {
        plan.message = "the interrupted upgrade on this port used Data Size " + std::to_string(state.data_size) +
                       ", not " + std::to_string(data_size) + "; starting afresh";
        return plan;
    }
    // An offset equal to the size means every byte was already accepted; offset 65536 of a
    // 65536-byte image therefore starts afresh.
    if (state.offset >= image_size) {
        plan.message = "the saved resume point lies past the end of the image; starting afresh";
        return plan;
    }
    plan.resume = true;
    plan.offset = state.offset;
    plan.write_seq = state.write_seq;
    plan.message = "resuming at byte " + std::to_string(state.offset) + " of " + std::to_string(image_size) +
                   " (packet " + std::to_string(state.write_seq) + ")";
    return plan;
}
