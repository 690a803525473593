/*
 * Tests the plain-text output for a PORT_REPORT. RenderTextResult prints each command's answer
 * with its own labels, RenderErrorLine gives a one-line error, and RenderSummaryTable aligns one
 * row per port.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/text_output.h"

namespace {

PORT_REPORT Report(const char* port, const char* command) {
    PORT_REPORT r;
    r.port = port;
    r.command = command;
    return r;
}

}  // namespace

TEST(TextOutput, EachCommandWithTheWindowsLabels) {
    PORT_REPORT attributes = Report("COM3", "attributes");
    attributes.answer.max_packet_size = 256;
    attributes.answer.firmware_version = "0102";
    attributes.answer.up_type = "07";
    // The max packet size is shown both as four hex digits and in decimal, so 256 appears as "0100
    // (256)".
    EXPECT_EQ(RenderTextResult(attributes, false),
              "Max Packet Size: 0100 (256)\nFirmware Version: 0102\nuP Type: 07\n");

    PORT_REPORT crc = Report("COM3", "crc");
    crc.answer.crc = "ABC0";
    EXPECT_EQ(RenderTextResult(crc, false), "CRC: ABC0\n");

    PORT_REPORT eeprom = Report("COM3", "read-eeprom");
    eeprom.answer.data = "55AA";
    EXPECT_EQ(RenderTextResult(eeprom, false), "Read Data: [55AA]\n");

    // Without decoded fields, the answer frame as text (the Recv pane's view).
    PORT_REPORT seq = Report("COM3", "seq");
    seq.answer.raw = "0A303130303030303030383400300D";
    // The leading 0A and trailing 0D are dropped, the hex bytes 30 to 38 become digits, and the 00
    // byte is shown as '.'.
    EXPECT_EQ(RenderTextResult(seq, false), "Answer: 01000000084.0\n");
}

TEST(TextOutput, SeveralPortsPrefixEveryLine) {
    PORT_REPORT r = Report("/dev/ttyUSB1", "attributes");
    r.answer.firmware_version = "0102";
    r.answer.up_type = "07";
    // With more than one port, every line starts with the port name and a colon. Answer fields
    // that were not set, such as the max packet size here, get no line.
    EXPECT_EQ(RenderTextResult(r, true), "/dev/ttyUSB1: Firmware Version: 0102\n/dev/ttyUSB1: uP Type: 07\n");
}

TEST(TextOutput, Upgrade) {
    PORT_REPORT r = Report("COM3", "upgrade");
    UPGRADE_REPORT u;
    u.image = "fw.enc";
    u.size = 1000;
    u.sha256 = "ab";
    u.data_size = 256;
    u.packets_accepted = 4;
    u.resends = 1;
    u.pauses = 0;
    r.upgrade = u;
    EXPECT_EQ(RenderTextResult(r, false),
              "Done! (success)\nfw.enc: 1000 bytes, SHA-256 ab\n4 packets of 256 bytes accepted, 1 resends, 0 pauses\n");
}

TEST(TextOutput, ErrorLine) {
    PORT_REPORT r = Report("COM3", "upgrade");
    r.outcome = CLI_OUTCOME::DEVICE_REFUSED;
    r.error_message = "flash address less than base of app";
    r.device_code = 0x27;
    EXPECT_EQ(RenderErrorLine(r), "tessmar-cli: COM3: flash address less than base of app (device code 0x27)\n");
    r.outcome = CLI_OUTCOME::NO_ANSWER;
    r.error_message.clear();
    r.device_code = -1;
    // Without a message, the outcome's kind name is printed. A device code of -1 means no code, so
    // no "(device code ...)" part is added.
    EXPECT_EQ(RenderErrorLine(r), "tessmar-cli: COM3: no_answer\n");
}

TEST(TextOutput, SummaryTableInTheOrderGiven) {
    std::vector<PORT_REPORT> reports = {Report("/dev/ttyUSB0", "upgrade"), Report("COM12", "upgrade"),
                                        Report("COM2", "version")};
    reports[0].seconds = 12.34;
    reports[0].upgrade = UPGRADE_REPORT{};
    reports[0].upgrade->resends = 3;
    reports[1].outcome = CLI_OUTCOME::NO_ANSWER;
    reports[1].seconds = 3;
    reports[1].upgrade = UPGRADE_REPORT{};
    reports[2].seconds = 0.04;
    // Each column is as wide as its widest entry plus two spaces; for example, "/dev/ttyUSB0" is
    // 12 characters, so PORT is 14 wide. Time has one decimal place, so 0.04 s shows as 0.0. A
    // port without an upgrade report shows "-" for resends.
    EXPECT_EQ(RenderSummaryTable(reports),
              "PORT          RESULT     TIME    RESENDS\n"
              "/dev/ttyUSB0  ok         12.3 s  3\n"
              "COM12         no_answer  3.0 s   0\n"
              "COM2          ok         0.0 s   -\n");
}
