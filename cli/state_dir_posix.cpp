#include <cstdlib>

#include "cli/state_dir.h"

namespace {

// Only an absolute path counts, as the XDG rules say.
bool Usable(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (Usable(state)) return std::string(state) + "/tessmar";
    const char* home = std::getenv("HOME");
    if (Usable(home)) return std::string(home) + "/.local/state/tessmar";
    return "";
}
