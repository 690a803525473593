// The --record file: JSON Lines, one line per port and run. Each line goes
// out in one write to a file opened for appending, so lines of programs
// running at the same time never interleave.
#pragma once

#include <string>

// Appends `line` and a line end, creating the file when needed. false and a
// one-line message when it could not be written whole.
bool AppendRecordLine(const std::string& path, const std::string& line, std::string* message);
