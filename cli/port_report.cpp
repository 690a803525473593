/*
 * Builds the JSON record of one port's run as a single line. The answer and upgrade parts become
 * nested objects, and ordered_json keeps keys in insertion order. FormatUtc renders the start
 * time, and OverallExitCode folds the per-port outcomes into one code through the outcome module's
 * overload.
 */
#include "cli/port_report.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

json AnswerJson(const ANSWER_REPORT& a) {
    json o = json::object();
    // Only fields that were decoded appear; raw is always written, even when it is empty.
    if (a.frame) o["frame"] = *a.frame;
    if (a.max_packet_size) o["max_packet_size"] = *a.max_packet_size;
    if (a.firmware_version) o["firmware_version"] = *a.firmware_version;
    if (a.up_type) o["up_type"] = *a.up_type;
    if (a.crc) o["crc"] = *a.crc;
    if (a.data) o["data"] = *a.data;
    o["raw"] = a.raw;
    return o;
}

json UpgradeJson(const UPGRADE_REPORT& u) {
    return json{
        {"image", u.image},
        {"size", u.size},
        {"sha256", u.sha256},
        {"data_size", u.data_size},
        {"packets_sent", u.packets_sent},
        {"packets_accepted", u.packets_accepted},
        {"resends", u.resends},
        {"pauses", u.pauses},
        {"mismatch_accepted", u.mismatch_accepted},
        {"offset", u.offset},
    };
}

}  // namespace

std::string FormatUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Time is floored to milliseconds first, so the date and the time of day come from the same
    // value; ms - day is the time since midnight UTC.
    const auto ms = floor<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{ms - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

std::string ReportJsonLine(const PORT_REPORT& r) {
    const bool ok = r.outcome == CLI_OUTCOME::SUCCESS;
    json o;
    o["port"] = r.port;
    o["command"] = r.command;
    o["ok"] = ok;
    o["exit_code"] = ExitCodeFor(r.outcome);
    o["started"] = FormatUtc(r.started);
    // Rounded to three decimals: 1.23456 becomes 1.235.
    o["seconds"] = std::round(r.seconds * 1000.0) / 1000.0;
    o["baud"] = r.baud;
    o["timing"] = r.timing;
    o["answer"] = AnswerJson(r.answer);
    if (r.upgrade) o["upgrade"] = UpgradeJson(*r.upgrade);
    if (!ok) {
        json e;
        e["kind"] = OutcomeName(r.outcome);
        // A negative device_code means the loader sent no code, so the key is left out.
        if (r.device_code >= 0) e["device_code"] = r.device_code;
        e["message"] = r.error_message;
        o["error"] = e;
    }
    // Texts from files and devices need not be UTF-8; never let them stop the record.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

int OverallExitCode(const std::vector<PORT_REPORT>& reports) {
    std::vector<int> codes;
    for (const PORT_REPORT& r : reports) codes.push_back(ExitCodeFor(r.outcome));
    return OverallExitCode(codes);
}
