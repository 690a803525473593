/*
 * Appends one record line with a single write to a file opened in append mode, retrying only when
 * a signal interrupts it, and turns an open failure, a write failure or a short write into a
 * message.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "cli/record_file.h"

bool AppendRecordLine(const std::string& path, const std::string& line, std::string* message) {
    const std::string text = line + "\n";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *message = "record " + path + ": " + strerror(errno);
        return false;
    }
    ssize_t put;
    do {
        put = write(fd, text.data(), text.size());
    } while (put < 0 && errno == EINTR);
    const int write_error = errno;
    close(fd);
    if (put != static_cast<ssize_t>(text.size())) {
        *message = "record " + path + ": " + (put < 0 ? strerror(write_error) : "written only in part");
        return false;
    }
    return true;
}
