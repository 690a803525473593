// The command line's version line (--version).
#pragma once

constexpr const char* PROGRAM_VERSION_LINE = "tessmar-cli 0.1";
