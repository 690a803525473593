/*
 * On Windows the own root is drive c: itself.
 */
#include <cstdio>

#include "store/paths.h"

void DefaultDriveRoot(char* out, int cap) { std::snprintf(out, static_cast<size_t>(cap), "%s", "c:"); }
