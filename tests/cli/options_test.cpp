/*
 * Checks ParseArguments, which fills CLI_OPTIONS from the argument list and returns a
 * PARSE_RESULT. Its status says whether to run, show help, print the program version or stop on a
 * usage error, whose text is a single line. Options may come before or after the command, and each
 * command takes its own positional arguments. Memory command arguments follow AcceptDialogFields,
 * which checks only field lengths, as the window dialogs do, and joins the fields into
 * dialog_result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/param_rules.h"

namespace {

using Args = std::vector<std::string>;

PARSE_RESULT Parse(const Args& args, CLI_OPTIONS* options) { return ParseArguments(args, options); }

}  // namespace

TEST(CliOptions, EachCommandByItsName) {
    struct Case {
        Args args;
        CLI_COMMAND command;
    };
    // Every command parses from its name alone or with its required arguments, and CommandName
    // gives back the same text.
    const Case cases[] = {
        {{"version"}, CLI_COMMAND::VERSION},
        {{"attributes"}, CLI_COMMAND::ATTRIBUTES},
        {{"crc"}, CLI_COMMAND::CRC},
        {{"seq"}, CLI_COMMAND::SEQ},
        {{"reset-flash-vars"}, CLI_COMMAND::RESET_FLASH_VARS},
        {{"app-reset"}, CLI_COMMAND::APP_RESET},
        {{"go"}, CLI_COMMAND::GO},
        {{"capture"}, CLI_COMMAND::CAPTURE},
        {{"read-flash", "00002000", "0004"}, CLI_COMMAND::READ_FLASH},
        {{"read-eeprom", "3D", "01"}, CLI_COMMAND::READ_EEPROM},
        {{"write-eeprom", "3D", "55"}, CLI_COMMAND::WRITE_EEPROM},
        {{"upgrade", "image.enc"}, CLI_COMMAND::UPGRADE},
        {{"ports"}, CLI_COMMAND::PORTS},
    };
    for (const Case& c : cases) {
        CLI_OPTIONS o;
        PARSE_RESULT r = Parse(c.args, &o);
        ASSERT_EQ(r.status, PARSE_STATUS::RUN) << c.args[0] << ": " << r.text;
        EXPECT_EQ(o.command, c.command) << c.args[0];
        EXPECT_EQ(std::string(CommandName(c.command)), c.args[0]);
    }
}

TEST(CliOptions, DefaultsWhenNothingElseIsGiven) {
    CLI_OPTIONS o;
    // Without options: no ports, baud 0, destination "0000000", fast timing, no JSON, record or
    // trace paths, normal verbosity and a data size of 256.
    ASSERT_EQ(Parse({"upgrade", "a.enc"}, &o).status, PARSE_STATUS::RUN);
    EXPECT_TRUE(o.ports.empty());
    EXPECT_EQ(o.baud, 0u);
    EXPECT_EQ(o.destination, "0000000");
    EXPECT_EQ(o.timing, TIMING::FAST);
    EXPECT_FALSE(o.json);
    EXPECT_EQ(o.record_path, "");
    EXPECT_EQ(o.trace_path, "");
    EXPECT_EQ(o.verbosity, VERBOSITY::NORMAL);
    EXPECT_EQ(o.image_path, "a.enc");
    EXPECT_EQ(o.data_size, 256);
    EXPECT_FALSE(o.resume);
    EXPECT_FALSE(o.go_after);
}

TEST(CliOptions, OptionsBeforeAndAfterTheCommandAlike) {
    // The same options, before and then after the command, must give identical results.
    const Args before = {"-p", "COM3", "-b", "115200", "-d", "ABCDEFG", "--timing", "exact", "--json",
                         "--record", "units.jsonl", "-q", "--trace", "frames.txt", "upgrade", "img.enc",
                         "--size", "20", "--resume", "--go"};
    const Args after = {"upgrade", "img.enc", "--size", "20", "--resume", "--go", "-p", "COM3", "-b", "115200",
                        "-d", "ABCDEFG", "--timing", "exact", "--json", "--record", "units.jsonl", "-q",
                        "--trace", "frames.txt"};
    for (const Args& args : {before, after}) {
        CLI_OPTIONS o;
        PARSE_RESULT r = Parse(args, &o);
        ASSERT_EQ(r.status, PARSE_STATUS::RUN) << r.text;
        EXPECT_EQ(o.ports, (std::vector<std::string>{"COM3"}));
        EXPECT_EQ(o.baud, 115200u);
        EXPECT_EQ(o.destination, "ABCDEFG");
        EXPECT_EQ(o.timing, TIMING::EXACT);
        EXPECT_TRUE(o.json);
        EXPECT_EQ(o.record_path, "units.jsonl");
        EXPECT_EQ(o.verbosity, VERBOSITY::QUIET);
        EXPECT_EQ(o.trace_path, "frames.txt");
        EXPECT_EQ(o.data_size, 20);
        EXPECT_TRUE(o.resume);
        EXPECT_TRUE(o.go_after);
    }
}

TEST(CliOptions, PortsRepeatedAndCommaListsKeepTheirOrder) {
    CLI_OPTIONS o;
    // -p and --port may repeat and may hold comma lists; the names are kept in the order given,
    // across both spellings.
    PARSE_RESULT r = Parse({"-p", "COM4,/dev/ttyUSB0", "version", "--port", "COM2", "-p", "/dev/ttyACM1,COM9"}, &o);
    ASSERT_EQ(r.status, PARSE_STATUS::RUN) << r.text;
    EXPECT_EQ(o.ports, (std::vector<std::string>{"COM4", "/dev/ttyUSB0", "COM2", "/dev/ttyACM1", "COM9"}));
}

TEST(CliOptions, CaptureAfter) {
    struct Case {
        Args args;
        CAPTURE_AFTER after;
    };
    // With no --after the value is NONE; the "--after=raw" form is accepted as well as a separate
    // value.
    const Case cases[] = {
        {{"capture"}, CAPTURE_AFTER::NONE},
        {{"capture", "--after", "none"}, CAPTURE_AFTER::NONE},
        {{"capture", "--after", "request"}, CAPTURE_AFTER::REQUEST},
        {{"capture", "--after=raw"}, CAPTURE_AFTER::RAW},
    };
    for (const Case& c : cases) {
        CLI_OPTIONS o;
        ASSERT_EQ(Parse(c.args, &o).status, PARSE_STATUS::RUN);
        EXPECT_EQ(o.capture_after, c.after);
    }
}

TEST(CliOptions, VerboseAndQuiet) {
    CLI_OPTIONS o;
    // The same CLI_OPTIONS object is parsed twice here; the second parse leaves QUIET.
    ASSERT_EQ(Parse({"-v", "crc"}, &o).status, PARSE_STATUS::RUN);
    EXPECT_EQ(o.verbosity, VERBOSITY::VERBOSE);
    ASSERT_EQ(Parse({"crc", "--quiet"}, &o).status, PARSE_STATUS::RUN);
    EXPECT_EQ(o.verbosity, VERBOSITY::QUIET);
}

// The memory commands take exactly what the window's dialogs take, and
// leave the text the dialog leaves: no hex check, lower case kept.
TEST(CliOptions, MemoryArgumentsFollowTheDialogRules) {
    struct Case {
        Args args;
        bool accepted;
        const char* dialog_result;
    };
    // Lengths are fixed: flash takes an 8-character address and a 4-character count, and
    // read-eeprom takes 2 + 2 characters. write-eeprom takes a 2-character address and an even
    // number of 2 to 14 data characters, so "555" and 16 characters fail. Letters outside hex,
    // such as "zz00gg00", pass as typed.
    const Case cases[] = {
        {{"read-flash", "00002000", "0004"}, true, "000020000004"},
        {{"read-flash", "FFFFFFF0", "0040"}, true, "FFFFFFF00040"},
        {{"read-flash", "zz00gg00", "00x1"}, true, "zz00gg0000x1"},
        {{"read-flash", "2000", "0004"}, false, ""},
        {{"read-flash", "000020000", "0004"}, false, ""},
        {{"read-flash", "00002000", "004"}, false, ""},
        {{"read-flash", "00002000", "00004"}, false, ""},
        {{"read-eeprom", "3D", "01"}, true, "3D01"},
        {{"read-eeprom", "3d", "07"}, true, "3d07"},
        {{"read-eeprom", "3D", "1"}, false, ""},
        {{"read-eeprom", "3D0", "01"}, false, ""},
        {{"write-eeprom", "3D", "55"}, true, "3D55"},
        {{"write-eeprom", "3D", "00112233445566"}, true, "3D00112233445566"},
        {{"write-eeprom", "3D", "5"}, false, ""},
        {{"write-eeprom", "3D", "555"}, false, ""},
        {{"write-eeprom", "3D", "0011223344556677"}, false, ""},
        {{"write-eeprom", "3", "55"}, false, ""},
    };
    for (const Case& c : cases) {
        CLI_OPTIONS o;
        PARSE_RESULT r = Parse(c.args, &o);
        const std::string what = c.args[0] + " " + c.args[1] + " " + c.args[2];
        if (c.accepted) {
            ASSERT_EQ(r.status, PARSE_STATUS::RUN) << what << ": " << r.text;
            EXPECT_EQ(o.dialog_result, c.dialog_result) << what;
        } else {
            EXPECT_EQ(r.status, PARSE_STATUS::USAGE_ERROR) << what;
            // A refusal message names the command followed by a colon.
            EXPECT_NE(r.text.find(c.args[0] + ":"), std::string::npos) << r.text;
        }
    }
}

// Longer than the dialogs' 18-character buffers: they read only the first 17
// characters, which is still the wrong length.
TEST(CliOptions, OverlongMemoryArgumentsAreRefusedAsTheDialogsDo) {
    std::string result;
    // Even after being cut to 17 characters, 40 or 30 characters are still the wrong length, and
    // result stays empty.
    EXPECT_FALSE(AcceptDialogFields(PARAM_DIALOG::READ_DATA, std::string(40, '0'), "0004", &result));
    EXPECT_FALSE(AcceptDialogFields(PARAM_DIALOG::WRITE_DATA, "3D", std::string(30, '5'), &result));
    EXPECT_EQ(result, "");
    EXPECT_TRUE(AcceptDialogFields(PARAM_DIALOG::READ_E2, "3D", "01", &result));
    EXPECT_EQ(result, "3D01");
}

TEST(CliOptions, UsageErrorsAreOneLineNamingTheFault) {
    struct Case {
        Args args;
        const char* names;
    };
    // The destination must be exactly 7 characters, and the baud a positive decimal. The size must
    // lie from 20 to 256. -v and -q may not be combined, every comma-separated port name must be
    // non-empty, and options belonging to another command, or a second command, are refused.
    const Case cases[] = {
        {{}, "a command is required"},
        {{"flash"}, "unknown command flash"},
        {{"version", "extra"}, "extra"},
        {{"--bogus", "version"}, "--bogus"},
        {{"-d", "123456", "version"}, "--dest"},
        {{"-d", "12345678", "version"}, "--dest"},
        {{"-b", "0", "version"}, "--baud"},
        {{"-b", "fast", "version"}, "--baud"},
        {{"-b", "-9600", "version"}, "--baud"},
        {{"--timing", "slow", "version"}, "--timing"},
        {{"capture", "--after", "reset"}, "--after"},
        {{"upgrade"}, "IMAGE"},
        {{"upgrade", "a.enc", "--size", "19"}, "--size"},
        {{"upgrade", "a.enc", "--size", "257"}, "--size"},
        {{"upgrade", "a.enc", "--size", "big"}, "--size"},
        {{"read-flash", "00002000"}, "COUNT"},
        {{"-v", "-q", "version"}, "--quiet"},
        {{"-p"}, "--port"},
        {{"-p", "", "version"}, "empty port name"},
        {{"-p", ",", "version"}, "empty port name"},
        {{"-p", "COM1,,COM2", "version"}, "empty port name"},
        {{"-p", "COM1,", "version"}, "empty port name"},
        {{"version", "crc"}, "crc"},
        {{"version", "--size", "20"}, "--size"},
    };
    for (const Case& c : cases) {
        CLI_OPTIONS o;
        PARSE_RESULT r = Parse(c.args, &o);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(r.status, PARSE_STATUS::USAGE_ERROR) << what;
        // Each usage error is a single line beginning with the program's name and a colon.
        EXPECT_EQ(r.text.find('\n'), std::string::npos) << r.text;
        EXPECT_EQ(r.text.rfind("tessmar-cli: ", 0), 0u) << r.text;
        EXPECT_NE(r.text.find(c.names), std::string::npos) << what << "-> " << r.text;
    }
}

TEST(CliOptions, DataSizeBoundsAreTaken) {
    // Both ends of the data size range, 20 and 256, are accepted and stored as numbers.
    for (const char* size : {"20", "256"}) {
        CLI_OPTIONS o;
        ASSERT_EQ(Parse({"upgrade", "a.enc", "--size", size}, &o).status, PARSE_STATUS::RUN) << size;
        EXPECT_EQ(o.data_size, std::stoi(size));
    }
}

TEST(CliOptions, HelpAndVersion) {
    CLI_OPTIONS o;
    PARSE_RESULT r = Parse({"--help"}, &o);
    EXPECT_EQ(r.status, PARSE_STATUS::HELP);
    // The general help lists commands, options and the exit codes.
    for (const char* word : {"upgrade", "read-eeprom", "--port", "--timing", "Exit codes"})
        EXPECT_NE(r.text.find(word), std::string::npos) << word;

    // Help after a command gives that command's help, which for upgrade mentions --resume.
    r = Parse({"upgrade", "--help"}, &o);
    EXPECT_EQ(r.status, PARSE_STATUS::HELP);
    EXPECT_NE(r.text.find("--resume"), std::string::npos) << r.text;

    // --version needs no command and wins over a missing one.
    r = Parse({"--version"}, &o);
    EXPECT_EQ(r.status, PARSE_STATUS::PROGRAM_VERSION);
    EXPECT_EQ(r.text.rfind("tessmar-cli ", 0), 0u);
}
