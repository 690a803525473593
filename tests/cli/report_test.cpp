/*
 * Tests how each CLI_OUTCOME maps to an exit code and a kind name, and how several per-port
 * results combine into one exit code. It also checks UTC timestamp text and the single-line JSON
 * record that ReportJsonLine builds from a PORT_REPORT. The JSON checks cover the order of its
 * keys, the rounding of seconds, the answer, upgrade and error objects, and input bytes that are
 * not UTF-8. Records are parsed back as ordered_json, so key order can be compared exactly as
 * written.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/outcome.h"
#include "cli/port_report.h"

namespace {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// Turns a count of milliseconds since the Unix epoch into a system_clock time point, so test times
// can be written as plain numbers.
system_clock::time_point At(int64_t unix_ms) { return system_clock::time_point(milliseconds(unix_ms)); }

// With ordered_json the keys come back in the order they appear in the text, which lets the tests
// pin the record's field order.
std::vector<std::string> Keys(const json& o) {
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(Outcome, ExitCodesAndKinds) {
    struct Case {
        CLI_OUTCOME outcome;
        int code;
        const char* kind;
    };
    // The device and transfer failures share exit code 1. Every other outcome has its own code,
    // and an interrupt uses 130.
    const Case cases[] = {
        {CLI_OUTCOME::SUCCESS, 0, "ok"},
        {CLI_OUTCOME::DEVICE_REFUSED, 1, "device_refused"},
        {CLI_OUTCOME::GAVE_UP, 1, "gave_up"},
        {CLI_OUTCOME::OUT_OF_STEP, 1, "out_of_step"},
        {CLI_OUTCOME::PORT_FAILED, 3, "port_failed"},
        {CLI_OUTCOME::NO_ANSWER, 4, "no_answer"},
        {CLI_OUTCOME::IMAGE_ERROR, 5, "image_error"},
        {CLI_OUTCOME::INTERRUPTED, 130, "interrupted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExitCodeFor(c.outcome), c.code) << c.kind;
        EXPECT_STREQ(OutcomeName(c.outcome), c.kind);
    }
}

TEST(Outcome, SeveralPortsGiveTheFirstFailureInTheOrderGiven) {
    // The combined code is the first non-zero code in the list, not the largest or smallest one.
    // So {0,4,3,1} gives 4, and {130,0,5} gives 130. An empty list gives 0.
    EXPECT_EQ(OverallExitCode(std::vector<int>{}), 0);
    EXPECT_EQ(OverallExitCode(std::vector<int>{0, 0, 0}), 0);
    EXPECT_EQ(OverallExitCode(std::vector<int>{0, 4, 3, 1}), 4);
    EXPECT_EQ(OverallExitCode(std::vector<int>{130, 0, 5}), 130);

    // reports[0] keeps its default outcome, which must map to 0. That makes PORT_FAILED (3) the
    // first failure, ahead of GAVE_UP.
    std::vector<PORT_REPORT> reports(3);
    reports[1].outcome = CLI_OUTCOME::PORT_FAILED;
    reports[2].outcome = CLI_OUTCOME::GAVE_UP;
    EXPECT_EQ(OverallExitCode(reports), 3);
}

TEST(PortReport, Rfc3339Utc) {
    struct Case {
        int64_t unix_ms;
        const char* text;
    };
    // The cases cover the epoch, the last millisecond of 2000-02-28 and the first of the leap day
    // after it, a non-zero millisecond part, and the first instant of 2100. The output always
    // shows three fraction digits and a Z suffix.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782399999, "2000-02-28T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {1709251199001, "2024-02-29T23:59:59.001Z"},
        {4102444800000, "2100-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatUtc(At(c.unix_ms)), c.text) << c.unix_ms;
}

TEST(PortReport, SuccessfulCommandObject) {
    PORT_REPORT r;
    r.port = "COM3";
    r.command = "attributes";
    r.started = At(1709251199001);
    r.seconds = 0.12345;
    r.baud = 57600;
    r.timing = "fast";
    r.answer.max_packet_size = 256;
    r.answer.firmware_version = "0102";
    r.answer.up_type = "07";
    r.answer.raw = "0A30310D";
    const std::string line = ReportJsonLine(r);
    // The record must stay on one line so that it can be appended as one JSON Lines entry.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const json o = json::parse(line);
    EXPECT_EQ(Keys(o), (std::vector<std::string>{"port", "command", "ok", "exit_code", "started", "seconds", "baud",
                                                 "timing", "answer"}));
    EXPECT_EQ(o["port"], "COM3");
    EXPECT_EQ(o["command"], "attributes");
    EXPECT_EQ(o["ok"], true);
    EXPECT_EQ(o["exit_code"], 0);
    EXPECT_EQ(o["started"], "2024-02-29T23:59:59.001Z");
    // The 0.12345 seconds set above is written rounded to milliseconds, which gives 0.123.
    EXPECT_DOUBLE_EQ(o["seconds"].get<double>(), 0.123);
    EXPECT_EQ(o["baud"], 57600);
    EXPECT_EQ(o["timing"], "fast");
    EXPECT_EQ(o["answer"],
              json::parse(R"({"max_packet_size":256,"firmware_version":"0102","up_type":"07","raw":"0A30310D"})"));
}

TEST(PortReport, FailedUpgradeObject) {
    PORT_REPORT r;
    r.port = "/dev/ttyUSB0";
    r.command = "upgrade";
    r.outcome = CLI_OUTCOME::DEVICE_REFUSED;
    r.timing = "exact";
    // The device code is written as a JSON number in the error object, so 0x27 appears there as
    // 39.
    r.device_code = 0x27;
    r.error_message = "flash address less than base of app";
    UPGRADE_REPORT u;
    u.image = "fw.enc";
    u.size = 65536;
    u.sha256 = std::string(64, 'a');
    u.data_size = 256;
    u.packets_sent = 12;
    u.packets_accepted = 10;
    u.resends = 2;
    u.pauses = 1;
    u.mismatch_accepted = 1;
    u.offset = 2560;
    r.upgrade = u;
    const json o = json::parse(ReportJsonLine(r));
    EXPECT_EQ(o["ok"], false);
    EXPECT_EQ(o["exit_code"], 1);
    // With no answer fields set, the answer object still holds "raw", here as an empty string.
    EXPECT_EQ(o["answer"], json::parse(R"({"raw":""})"));
    // The upgrade object appears because r.upgrade was set, and its keys come out in this fixed
    // order.
    EXPECT_EQ(Keys(o["upgrade"]), (std::vector<std::string>{"image", "size", "sha256", "data_size", "packets_sent",
                                                            "packets_accepted", "resends", "pauses",
                                                            "mismatch_accepted", "offset"}));
    EXPECT_EQ(o["upgrade"]["size"], 65536);
    EXPECT_EQ(o["upgrade"]["packets_accepted"], 10);
    EXPECT_EQ(o["upgrade"]["mismatch_accepted"], 1);
    EXPECT_EQ(o["upgrade"]["offset"], 2560);
    EXPECT_EQ(o["error"], json::parse(R"({"kind":"device_refused","device_code":39,
                                          "message":"flash address less than base of app"})"));
}

TEST(PortReport, NoDeviceCodeWhenTheDeviceSentNone) {
    PORT_REPORT r;
    r.outcome = CLI_OUTCOME::NO_ANSWER;
    r.error_message = "no answer from the device";
    const json o = json::parse(ReportJsonLine(r));
    EXPECT_EQ(o["exit_code"], 4);
    // When no device code is set, the key is left out of the error object instead of being written
    // with a placeholder value.
    EXPECT_FALSE(o["error"].contains("device_code"));
    EXPECT_EQ(o["error"]["kind"], "no_answer");
}

// A path or message from outside may hold any bytes; the record still gets written.
TEST(PortReport, BytesThatAreNotUtf8DoNotStopTheRecord) {
    PORT_REPORT r;
    // 0xFF and 0xFE can never appear in UTF-8, so the port name is invalid text for the JSON
    // library.
    r.port = std::string("COM\xFF\xFE", 5);
    r.outcome = CLI_OUTCOME::IMAGE_ERROR;
    r.error_message = std::string("image \x80.enc: no such file");
    std::string line;
    ASSERT_NO_THROW(line = ReportJsonLine(r));
    json o;
    ASSERT_NO_THROW(o = json::parse(line));
    // U+FFFD is encoded in UTF-8 as EF BF BD, so each of the two bad bytes grows to three bytes.
    EXPECT_EQ(o["port"], "COM\xEF\xBF\xBD\xEF\xBF\xBD") << "each stray byte becomes U+FFFD";
    EXPECT_EQ(o["exit_code"], 5);
}
