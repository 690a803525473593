// The resume point of an upgrade, kept per port between runs, so that
// `upgrade --resume` goes on from the first packet not accepted even after
// the program was restarted.
#pragma once

#include <cstdint>
#include <string>

struct RESUME_STATE {
    std::string port;          // the device the point belongs to
    std::string image_sha256;  // lowercase hex
    std::string image_path;    // as given; for the messages only
    int32_t data_size = 0;     // 20..256
    int32_t offset = 0;        // image bytes accepted; the next packet starts here
    int32_t write_seq = 0;     // that packet's sequence number, 0..255
};

// The state file of `port` (its device path) in `folder`.
std::string ResumeStatePath(const std::string& folder, const std::string& port);

enum class RESUME_LOAD { NONE, LOADED, UNUSABLE };

// Reads the state file of `port`. NONE when there is none; UNUSABLE (with
// a one-line message) when it is corrupt, of another program or version,
// of another port, or inconsistent; never more than that.
RESUME_LOAD LoadResumeState(const std::string& path, const std::string& port, RESUME_STATE* state,
                            std::string* message);

// Replaces the state file as a whole (the folder is created when needed).
bool SaveResumeState(const std::string& path, const RESUME_STATE& state, std::string* message);

// Removes the state file; true also when there was none.
bool ClearResumeState(const std::string& path, std::string* message);

struct RESUME_PLAN {
    bool resume = false;    // go on at offset and write_seq; else start afresh
    int32_t offset = 0;
    int32_t write_seq = 0;
    std::string message;    // what to tell the user; "" when there is nothing to say
};

// Whether `upgrade --resume` of this image and Data Size goes on from the
// loaded state (`load` as LoadResumeState returned it).
RESUME_PLAN PlanResume(RESUME_LOAD load, const RESUME_STATE& state, const std::string& load_message,
                       const std::string& image_sha256, int64_t image_size, int32_t data_size);
