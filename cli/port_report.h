// What a run on one port produced, and its JSON object: printed with
// --json and appended to the --record file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/outcome.h"

// The decoded fields of the last answer; a field the command does not
// decode (or the answer did not carry) stays empty and is left out.
struct ANSWER_REPORT {
    std::optional<std::string> frame;             // version
    std::optional<int32_t> max_packet_size;       // attributes
    std::optional<std::string> firmware_version;  // attributes
    std::optional<std::string> up_type;           // attributes
    std::optional<std::string> crc;               // crc
    std::optional<std::string> data;              // read-flash, read-eeprom
    std::string raw;                              // every command: the last answer's bytes as hex
};

struct UPGRADE_REPORT {
    std::string image;
    int64_t size = 0;
    std::string sha256;
    int32_t data_size = 0;
    int32_t packets_sent = 0;
    int32_t packets_accepted = 0;
    int32_t resends = 0;
    int32_t pauses = 0;
    int32_t mismatch_accepted = 0;  // 0x26 answers taken as a lost acknowledgement
    int64_t offset = 0;             // image bytes accepted
};

struct PORT_REPORT {
    std::string port;     // as given
    std::string command;  // as typed: "version", "read-flash", ...
    CLI_OUTCOME outcome = CLI_OUTCOME::SUCCESS;
    std::chrono::system_clock::time_point started{};
    double seconds = 0;
    uint32_t baud = 0;
    std::string timing;  // "fast" or "exact"
    ANSWER_REPORT answer;
    std::optional<UPGRADE_REPORT> upgrade;
    // On failure:
    int32_t device_code = -1;  // the loader's error code when it sent one
    std::string error_message;
};

// RFC 3339 in UTC with milliseconds: "2024-05-01T12:34:56.789Z".
std::string FormatUtc(std::chrono::system_clock::time_point t);

// The object as one line of JSON, without a line end. Fields in this order:
// port, command, ok, exit_code, started, seconds, baud, timing, answer,
// upgrade (upgrade only), error (failure only).
std::string ReportJsonLine(const PORT_REPORT& report);

// The program's exit code for the reports in the order the ports were given.
int OverallExitCode(const std::vector<PORT_REPORT>& reports);
