/*
 * Places the state folder under LOCALAPPDATA; when that is unset or empty, the result is empty.
 */
#include <cstdlib>

#include "cli/state_dir.h"

std::string StateFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || local[0] == '\0') return "";
    return std::string(local) + "\\tessmar";
}
