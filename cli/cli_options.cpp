/*
 * Parses the command line with CLI11 into a CLI_OPTIONS record. Global options and one subcommand
 * per kCommands row are registered; values that need checking are parsed into a RAW_ARGUMENTS
 * first, and Check validates them and fills in the rest of the record. Library errors become a
 * single usage line, while help and --version come back as their own statuses. The options record
 * is reset at the start of every parse, so the result never depends on an earlier call.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include "cli/param_rules.h"
#include "cli/program_version.h"
#include "protocol/frame_codec.h"

namespace {

struct COMMAND_ROW {
    CLI_COMMAND command;
    const char* name;
    const char* help;
};

// One table drives both the subcommand registration and CommandName; the rows are added in this
// order.
constexpr COMMAND_ROW kCommands[] = {
    {CLI_COMMAND::VERSION, "version", "Ask the boot loader for its version"},
    {CLI_COMMAND::ATTRIBUTES, "attributes", "Read the boot-loader attributes"},
    {CLI_COMMAND::CRC, "crc", "Ask the boot loader for the CRC"},
    {CLI_COMMAND::SEQ, "seq", "Ask for the sequence number"},
    {CLI_COMMAND::RESET_FLASH_VARS, "reset-flash-vars", "Reset the flash variables"},
    {CLI_COMMAND::APP_RESET, "app-reset", "Reset the application"},
    {CLI_COMMAND::GO, "go", "Start the firmware (G cmd)"},
    {CLI_COMMAND::CAPTURE, "capture", "Hold the device in its boot loader"},
    {CLI_COMMAND::READ_FLASH, "read-flash", "Read flash memory in pieces of 32 bytes"},
    {CLI_COMMAND::READ_EEPROM, "read-eeprom", "Read 1 to 7 bytes of EEPROM"},
    {CLI_COMMAND::WRITE_EEPROM, "write-eeprom", "Write 1 to 7 bytes of EEPROM"},
    {CLI_COMMAND::UPGRADE, "upgrade", "Send a firmware image"},
    {CLI_COMMAND::PORTS, "ports", "List the serial ports present"},
};

constexpr const char* kFooter =
    "Exit codes: 0 all ports succeeded; 1 the device refused or the operation gave up;\n"
    "2 usage error; 3 a port could not be opened; 4 no answer from the device;\n"
    "5 image file error; 130 interrupted. With several ports, the code of the first\n"
    "port in the order given that did not succeed.";

// Line breaks are turned into spaces and trailing spaces trimmed, then the program name and a
// pointer to --help are added around the message.
PARSE_RESULT Usage(std::string message) {
    // One line, whatever the library's message looks like.
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return {PARSE_STATUS::USAGE_ERROR, "tessmar-cli: " + message + " (see tessmar-cli --help)"};
}

// The values of the command's arguments, checked once parsing is over.
struct RAW_ARGUMENTS {
    std::string first;   // ADDR
    std::string second;  // COUNT, LEN or DATA
    // The defaults are the accepted words themselves, so Check treats an absent option exactly
    // like one given its default.
    std::string after = "none";
    std::string timing = "fast";
    bool quiet = false;
    bool verbose = false;
    bool program_version = false;
    std::vector<std::string> ports;  // each as given, maybe a comma list
    int64_t baud = 0;
    // Set from the parser's count after parsing, since a `baud` of 0 cannot tell "absent" from a
    // value given.
    bool baud_given = false;
};

// The range applies only when --baud was given; otherwise options->baud stays 0.
constexpr int64_t kBaudMin = 50;
constexpr int64_t kBaudMax = 4000000;

// The dialog rules of the memory commands; a refusal names the rule.
bool AcceptMemoryArguments(CLI_COMMAND command, const RAW_ARGUMENTS& raw, std::string* result,
                           std::string* message) {
    switch (command) {
        case CLI_COMMAND::READ_FLASH:
            if (AcceptDialogFields(PARAM_DIALOG::READ_DATA, raw.first, raw.second, result)) return true;
            *message = "read-flash: ADDR takes exactly 8 characters and COUNT exactly 4";
            return false;
        case CLI_COMMAND::READ_EEPROM:
            if (AcceptDialogFields(PARAM_DIALOG::READ_E2, raw.first, raw.second, result)) return true;
            *message = "read-eeprom: ADDR and LEN take exactly 2 characters each";
            return false;
        case CLI_COMMAND::WRITE_EEPROM:
            if (AcceptDialogFields(PARAM_DIALOG::WRITE_DATA, raw.first, raw.second, result)) return true;
            *message = "write-eeprom: ADDR takes exactly 2 characters and DATA an even count from 2 to 14";
            return false;
        default:
            return true;
    }
}

// The order of the checks decides which message a command line with several faults gets: version
// first, then command, timing, after, baud, ports, destination, size and dialog fields.
PARSE_RESULT Check(const RAW_ARGUMENTS& raw, CLI_OPTIONS* options) {
    if (raw.program_version) return {PARSE_STATUS::PROGRAM_VERSION, PROGRAM_VERSION_LINE};
    if (options->command == CLI_COMMAND::NONE) return Usage("a command is required");
    if (raw.timing != "fast" && raw.timing != "exact") return Usage("--timing: fast or exact, not " + raw.timing);
    // This test runs for every command, but --after exists only on capture, so for the others
    // `after` keeps "none".
    if (raw.after != "none" && raw.after != "request" && raw.after != "raw")
        return Usage("capture: --after takes none, request or raw, not " + raw.after);
    if (raw.baud_given) {
        if (raw.baud < kBaudMin || raw.baud > kBaudMax)
            return Usage("--baud: " + std::to_string(raw.baud) + " is not a line speed (50 to 4000000)");
        options->baud = static_cast<uint32_t>(raw.baud);
    }
    // Split here rather than by the library, which drops empty names.
    for (const std::string& list : raw.ports) {
        // "COM1,COM2" gives two ports, while "COM1," or ",COM1" yields an empty name and a usage
        // error.
        size_t from = 0;
        for (;;) {
            const size_t comma = list.find(',', from);
            const std::string port = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            if (port.empty()) return Usage("--port: an empty port name in \"" + list + "\"");
            options->ports.push_back(port);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    // The default "0000000" has the 7 characters, so only a given --dest can fail here.
    if (options->destination.size() != static_cast<size_t>(DESTINATION_LEN))
        return Usage("--dest: the Destination takes exactly 7 characters, not " +
                     std::to_string(options->destination.size()));
    // --size is checked only for upgrade; other commands keep the default 256, which is in range
    // anyway.
    if (options->command == CLI_COMMAND::UPGRADE &&
        (options->data_size < DATA_SIZE_MIN || options->data_size > DATA_SIZE_MAX))
        return Usage("upgrade: --size takes a Data Size from 20 to 256, not " + std::to_string(options->data_size));
    std::string message;
    if (!AcceptMemoryArguments(options->command, raw, &options->dialog_result, &message)) return Usage(message);
    options->timing = raw.timing == "exact" ? TIMING::EXACT : TIMING::FAST;
    if (raw.after == "request")
        options->capture_after = CAPTURE_AFTER::REQUEST;
    else if (raw.after == "raw")
        options->capture_after = CAPTURE_AFTER::RAW;
    else
        options->capture_after = CAPTURE_AFTER::NONE;
    // Quiet takes precedence over verbose, though the two flags exclude each other at parse time.
    options->verbosity = raw.quiet ? VERBOSITY::QUIET : raw.verbose ? VERBOSITY::VERBOSE : VERBOSITY::NORMAL;
    return {PARSE_STATUS::RUN, ""};
}

void AddGlobalOptions(CLI::App& app, CLI_OPTIONS* options, RAW_ARGUMENTS* raw) {
    // With `expected(1)` and no extra arguments, each -p takes exactly one token and cannot
    // swallow the positional arguments that follow. TakeAll keeps every repetition, so several -p
    // options accumulate.
    app.add_option("-p,--port", raw->ports,
                   "COMn or a device path; repeat it, or give a comma list, to run on several ports at once "
                   "(default: the port in Port.txt, else COM1)")
        ->type_name("PORT")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("-b,--baud", raw->baud, "Line speed (default: the stored DefaultBaudRate, else 56000)")
        ->type_name("RATE");
    app.add_option("-d,--dest", options->destination, "The 7-character Destination (default 0000000)")
        ->type_name("DEST");
    app.add_option("--timing", raw->timing, "fast: a wait ends with a complete answer; exact: the window's ticks")
        ->type_name("fast|exact");
    app.add_flag("--json", options->json, "One JSON object per port on stdout instead of text");
    app.add_option("--record", options->record_path, "Append the JSON object of each port as one line to FILE")
        ->type_name("FILE");
    // Exclusion is declared in both directions, so giving -v and -q together is a parse error
    // whichever comes first.
    auto* verbose = app.add_flag("-v,--verbose", raw->verbose, "The panes' texts as they grow, on stderr");
    auto* quiet = app.add_flag("-q,--quiet", raw->quiet, "Nothing but errors");
    verbose->excludes(quiet);
    quiet->excludes(verbose);
    app.add_option("--trace", options->trace_path, "Write every frame sent and received to FILE")
        ->type_name("FILE");
    app.add_flag("--version", raw->program_version, "Print the program's version and exit");
}

void AddCommands(CLI::App& app, CLI_OPTIONS* options, RAW_ARGUMENTS* raw) {
    for (const COMMAND_ROW& row : kCommands) {
        CLI::App* sub = app.add_subcommand(row.name, row.help);
        const CLI_COMMAND command = row.command;
        // The callback fires only for the subcommand actually parsed, and with at most one
        // subcommand allowed, `command` is set once.
        sub->parse_complete_callback([options, command] { options->command = command; });
        switch (command) {
            case CLI_COMMAND::CAPTURE:
                sub->add_option("--after", raw->after,
                                "none: the capture alone; request: the reset request first; "
                                "raw: the raw reset at 38400, then the capture at 57600")
                    ->type_name("none|request|raw");
                break;
            case CLI_COMMAND::READ_FLASH:
                // Positional and required: a missing ADDR or COUNT fails in the parser, and its
                // message gets the subcommand name in front.
                sub->add_option("ADDR", raw->first, "Start address, 8 hex digits")->required();
                sub->add_option("COUNT", raw->second, "Number of bytes, 4 hex digits")->required();
                break;
            case CLI_COMMAND::READ_EEPROM:
                sub->add_option("ADDR", raw->first, "Address, 2 hex digits")->required();
                sub->add_option("LEN", raw->second, "Length, 2 hex digits")->required();
                break;
            case CLI_COMMAND::WRITE_EEPROM:
                sub->add_option("ADDR", raw->first, "Address, 2 hex digits")->required();
                sub->add_option("DATA", raw->second, "Data, 2 to 14 hex digits, an even count")->required();
                break;
            case CLI_COMMAND::UPGRADE:
                sub->add_option("IMAGE", options->image_path, "The firmware image (*.ENC)")->required();
                sub->add_option("--size", options->data_size, "Data Size: bytes per packet, 20 to 256 (default 256)")
                    ->type_name("N");
                sub->add_flag("--resume", options->resume,
                              "Go on from where an interrupted upgrade of the same image on this port stopped");
                sub->add_flag("--go", options->go_after, "Send Go after a complete transfer");
                break;
            default:
                break;
        }
    }
}

}  // namespace

PARSE_RESULT ParseArguments(int argc, const char* const* argv, CLI_OPTIONS* options) {
    *options = CLI_OPTIONS{};
    RAW_ARGUMENTS raw;
    CLI::App app{"Upgrades and inspects a device's firmware over a serial port, through its boot loader.",
                 "tessmar-cli"};
    // Options of the program may also follow the command.
    app.fallthrough();
    // Zero subcommands are allowed so that --version works alone; Check then reports a missing
    // command.
    app.require_subcommand(0, 1);
    app.footer(kFooter);
    AddGlobalOptions(app, options, &raw);
    AddCommands(app, options, &raw);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Both help forms return the text rather than print it, leaving output and the exit code
        // to the caller.
        return {PARSE_STATUS::HELP, app.help()};
    } catch (const CLI::CallForAllHelp&) {
        return {PARSE_STATUS::HELP, app.help("", CLI::AppFormatMode::All)};
    } catch (const CLI::ParseError& e) {
        // --version wins over what else is wrong, as --help does.
        if (raw.program_version) return {PARSE_STATUS::PROGRAM_VERSION, PROGRAM_VERSION_LINE};
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        // With no subcommand chosen, a left-over word is reported as an unknown command rather
        // than the library's generic extras message.
        if (chosen.empty() && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            const std::vector<std::string> extras = app.remaining();
            if (!extras.empty()) return Usage("unknown command " + extras.front());
        }
        // Errors raised after a subcommand was chosen are prefixed with its name, e.g.
        // "read-flash: ...".
        if (!chosen.empty()) return Usage(chosen.front()->get_name() + ": " + e.what());
        return Usage(e.what());
    }
    // Must run after parse, because the count reflects only what the command line held.
    raw.baud_given = app.count("--baud") > 0;
    return Check(raw, options);
}

// The vector overload supplies the program name as argv[0]; the pointers stay valid because `args`
// outlives the call.
PARSE_RESULT ParseArguments(const std::vector<std::string>& args, CLI_OPTIONS* options) {
    std::vector<const char*> argv;
    argv.push_back("tessmar-cli");
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseArguments(static_cast<int>(argv.size()), argv.data(), options);
}

// NONE has no row in the table, so the loop falls through to "".
const char* CommandName(CLI_COMMAND command) {
    for (const COMMAND_ROW& row : kCommands)
        if (row.command == command) return row.name;
    return "";
}

const char* TimingName(TIMING timing) { return timing == TIMING::EXACT ? "exact" : "fast"; }

// Every other command talks to a device.
bool IsDeviceCommand(CLI_COMMAND command) {
    return command != CLI_COMMAND::NONE && command != CLI_COMMAND::PORTS;
}
