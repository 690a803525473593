// A small file replaced as a whole: a reader, or the next run after a
// crash or power loss, sees either the old content or the complete new one.
#pragma once

#include <string>

// Writes `content` to a temporary file beside `path`, flushes it to the
// disk and renames it over `path`. false and a one-line message on failure;
// the old file is then left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* message);
