/*
 * POSIX version of the atomic replace. The content goes to a temporary file named after the target
 * plus the process id. It is written completely, fsynced, closed and renamed over the target, and
 * then the folder is fsynced so that the rename itself is durable.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "cli/atomic_file.h"

namespace {

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t put = write(fd, content.data() + done, content.size() - done);
        // A write interrupted by a signal is retried; a zero-byte write counts as failure, so the
        // loop cannot spin forever.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* message) {
    // The temporary file sits in the target's folder, so the rename stays on one file system. The
    // pid suffix keeps two processes writing the same path apart.
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *message = path + ": " + strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, content) && fsync(fd) == 0;
    // errno is saved before close, which may change it. A close failure is reported only when the
    // earlier steps had succeeded.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        *message = path + ": " + strerror(error);
        return false;
    }
    // The rename itself is on the disk only once the folder is.
    int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or fsync the folder is ignored: the file is already in place, so the call
    // still reports success.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
