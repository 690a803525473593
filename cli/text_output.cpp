/*
 * Builds the plain-text output. RenderTextResult collects one line per decoded answer field and
 * upgrade figure, falls back to the raw answer frame when there are none, and prefixes every line
 * with the port when asked. RenderErrorLine prefers the error message over the outcome name and
 * appends the device code when there is one. RenderSummaryTable pads every column but the last to
 * its widest cell plus two spaces.
 */
#include "cli/text_output.h"

#include <cstdio>

namespace {

// The characters of a hex text (the raw answer), for reading.
std::string FromHex(const std::string& hex) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    std::string text;
    // Reads digits in pairs and drops a trailing odd digit; non-hex digits count as 0, line ends
    // are skipped, and space, control and non-ASCII bytes show as dots, so "41200A42" gives "A.B".
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const char c = static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
        if (c == '\n' || c == '\r') continue;
        text += (c > 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

void Pad(std::string* text, size_t width) {
    if (text->size() < width) text->append(width - text->size(), ' ');
}

}  // namespace

std::string RenderTextResult(const PORT_REPORT& r, bool with_port) {
    std::vector<std::string> lines;
    const ANSWER_REPORT& a = r.answer;
    if (a.frame) lines.push_back("Version: " + *a.frame);
    if (a.max_packet_size) {
        char hex[16];
        // Prints four uppercase hex digits of the low 16 bits and then the decimal value, so 1024
        // shows as "0400 (1024)".
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(*a.max_packet_size) & 0xFFFFu);
        lines.push_back(std::string("Max Packet Size: ") + hex + " (" + std::to_string(*a.max_packet_size) + ")");
    }
    if (a.firmware_version) lines.push_back("Firmware Version: " + *a.firmware_version);
    if (a.up_type) lines.push_back("uP Type: " + *a.up_type);
    if (a.crc) lines.push_back("CRC: " + *a.crc);
    if (a.data) lines.push_back("Read Data: [" + *a.data + "]");
    if (r.upgrade) {
        const UPGRADE_REPORT& u = *r.upgrade;
        lines.push_back("Done! (success)");
        lines.push_back(u.image + ": " + std::to_string(u.size) + " bytes, SHA-256 " + u.sha256);
        lines.push_back(std::to_string(u.packets_accepted) + " packets of " + std::to_string(u.data_size) +
                        " bytes accepted, " + std::to_string(u.resends) + " resends, " + std::to_string(u.pauses) +
                        " pauses");
    }
    // Commands without decoded fields show the answer frame, as the Recv pane does.
    if (lines.empty()) lines.push_back(a.raw.empty() ? "Done" : "Answer: " + FromHex(a.raw));
    std::string text;
    // The port prefix applies to every line, including the Done and Answer fallbacks.
    for (const std::string& line : lines) text += (with_port ? r.port + ": " : "") + line + "\n";
    return text;
}

std::string RenderErrorLine(const PORT_REPORT& r) {
    std::string line = "tessmar-cli: " + r.port + ": ";
    line += r.error_message.empty() ? OutcomeName(r.outcome) : r.error_message;
    // A negative device code means there is none; only its low byte is printed, so 21 prints as
    // 0x15.
    if (r.device_code >= 0) {
        char code[32];
        std::snprintf(code, sizeof code, " (device code 0x%02X)", static_cast<unsigned>(r.device_code) & 0xFFu);
        line += code;
    }
    return line + "\n";
}

std::string RenderSummaryTable(const std::vector<PORT_REPORT>& reports) {
    std::vector<std::vector<std::string>> rows = {{"PORT", "RESULT", "TIME", "RESENDS"}};
    for (const PORT_REPORT& r : reports)
        rows.push_back({r.port, OutcomeName(r.outcome), Seconds(r.seconds),
                        r.upgrade ? std::to_string(r.upgrade->resends) : "-"});
    std::vector<size_t> widths(4, 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c].size() > widths[c]) widths[c] = row[c].size();
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            std::string cell = row[c];
            // The last column is not padded, so lines carry no trailing spaces; with the cells
            // PORT and COM12, the first column is padded to 7 characters.
            if (c + 1 < row.size()) Pad(&cell, widths[c] + 2);
            line += cell;
        }
        table += line + "\n";
    }
    return table;
}
