// tessmar-cli: the command-line front end. Parses the arguments, answers
// --help, --version and `ports`, and checks what the operations will need.
// Threads: the main thread only, so far.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/outcome.h"
#include "cli/port_list_format.h"
#include "cli/port_names.h"
#include "cli/port_scan.h"
#include "cli/stored_defaults.h"

namespace {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "tessmar-cli: %s (see tessmar-cli --help)\n", message.c_str());
    return CLI_EXIT_USAGE;
}

int RunPortsCommand(const CLI_OPTIONS& options) {
    const std::vector<PORT_ENTRY> ports = ScanPorts();
    if (options.json) {
        std::printf("%s\n", PortListJson(ports).c_str());
    } else {
        std::fputs(PortListText(ports).c_str(), stdout);
        if (ports.empty() && options.verbosity != VERBOSITY::QUIET)
            std::fputs("tessmar-cli: no serial ports found\n", stderr);
    }
    return std::fflush(stdout) == 0 ? CLI_EXIT_OK : CLI_EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    CLI_OPTIONS options;
    const PARSE_RESULT parsed = ParseArguments(argc, argv, &options);
    switch (parsed.status) {
        case PARSE_STATUS::HELP:
            std::fputs(parsed.text.c_str(), stdout);
            return CLI_EXIT_OK;
        case PARSE_STATUS::PROGRAM_VERSION:
            std::printf("%s\n", parsed.text.c_str());
            return CLI_EXIT_OK;
        case PARSE_STATUS::USAGE_ERROR:
            std::fprintf(stderr, "%s\n", parsed.text.c_str());
            return CLI_EXIT_USAGE;
        case PARSE_STATUS::RUN:
            break;
    }
    if (options.command == CLI_COMMAND::PORTS) return RunPortsCommand(options);

    const STORED_DEFAULTS defaults = LoadStoredDefaults();
    const std::vector<std::string> names = options.ports.empty() ? std::vector<std::string>{defaults.port} : options.ports;
    std::vector<RESOLVED_PORT> ports;
    std::string message;
    if (!ResolvePorts(names, NativePortStyle(), &ports, &message)) return UsageError(message);

    std::fprintf(stderr, "tessmar-cli: %s: not yet wired\n", CommandName(options.command));
    return CLI_EXIT_FAILED;
}
