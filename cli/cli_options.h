// The command line, parsed into one plain record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class CLI_COMMAND {
    NONE,
    VERSION,
    ATTRIBUTES,
    CRC,
    SEQ,
    RESET_FLASH_VARS,
    APP_RESET,
    GO,
    CAPTURE,
    READ_FLASH,
    READ_EEPROM,
    WRITE_EEPROM,
    UPGRADE,
    PORTS,
};

// What `capture --after` asks for before the capture itself.
enum class CAPTURE_AFTER { NONE, REQUEST, RAW };

enum class TIMING { FAST, EXACT };

enum class VERBOSITY { QUIET, NORMAL, VERBOSE };

constexpr int32_t DATA_SIZE_MIN = 20;
constexpr int32_t DATA_SIZE_MAX = 256;
constexpr int32_t DATA_SIZE_DEFAULT = 256;

struct CLI_OPTIONS {
    CLI_COMMAND command = CLI_COMMAND::NONE;

    std::vector<std::string> ports;  // as given, comma lists split; empty: the stored default
    uint32_t baud = 0;               // 0: the stored default
    std::string destination = "0000000";
    TIMING timing = TIMING::FAST;
    bool json = false;
    std::string record_path;         // empty: no record
    std::string trace_path;          // empty: no trace
    VERBOSITY verbosity = VERBOSITY::NORMAL;

    CAPTURE_AFTER capture_after = CAPTURE_AFTER::NONE;

    // read-flash, read-eeprom, write-eeprom: the parameter text exactly as
    // the command's dialog leaves it (address and count or data, joined).
    std::string dialog_result;

    // upgrade
    std::string image_path;
    int32_t data_size = DATA_SIZE_DEFAULT;
    bool resume = false;
    bool go_after = false;
};

enum class PARSE_STATUS {
    RUN,              // options filled in; run the command
    HELP,             // text holds the help to print on stdout; exit 0
    PROGRAM_VERSION,  // text holds the program's version line; exit 0
    USAGE_ERROR,      // text holds a one-line message for stderr; exit 2
};

struct PARSE_RESULT {
    PARSE_STATUS status = PARSE_STATUS::RUN;
    std::string text;
};

PARSE_RESULT ParseArguments(int argc, const char* const* argv, CLI_OPTIONS* options);
PARSE_RESULT ParseArguments(const std::vector<std::string>& args, CLI_OPTIONS* options);  // without argv[0]

// The command's name as typed ("read-flash"); "" for NONE.
const char* CommandName(CLI_COMMAND command);

// The text name of a timing ("fast", "exact").
const char* TimingName(TIMING timing);

// Whether the command talks to a device (everything but ports and NONE).
bool IsDeviceCommand(CLI_COMMAND command);
