// The plain-text output: each command's result, the error line of a port
// that failed, and the summary table of a run on several ports.
#pragma once

#include <string>
#include <vector>

#include "cli/port_report.h"

// The result of a successful run, for stdout, each line ending in "\n";
// every line starts with "PORT: " when `with_port` is set (several ports).
// The labels are the window's where it shows the field.
std::string RenderTextResult(const PORT_REPORT& report, bool with_port);

// "tessmar-cli: COM3: no answer from the device" and the like, for stderr.
std::string RenderErrorLine(const PORT_REPORT& report);

// Port, result, time and resends, one row per port, in the order given.
std::string RenderSummaryTable(const std::vector<PORT_REPORT>& reports);
