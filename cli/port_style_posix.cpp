/*
 * Reports POSIX as the native port naming style on this platform.
 */
#include "cli/port_names.h"

PORT_STYLE NativePortStyle() { return PORT_STYLE::POSIX; }
