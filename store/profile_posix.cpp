// The user's profile as an INI file (see paths.h for where it lies).
// Section and key names compare without regard to case; blanks around keys
// and values are not part of them; a value in matching quotes loses them.
// A write changes only the line of its key: every other line, comment and
// line end stays byte for byte.
//
// The file is streamed, never held whole: a read keeps one line at a time,
// and a line longer than kLineMax is passed over as neither a section nor an
// entry. A write copies the file into a temporary file beside it, with the
// one change made on the way, and renames that over the file, so a failed
// write never leaves a half-written profile. A profile that exists but
// cannot be read to the end (no permission, a folder, a FIFO, a read error)
// is never written. A symlinked profile is written through its link: the
// file at the end of the link is replaced and the link stays.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "store/profile.h"

namespace {

constexpr size_t kLineMax = 64 * 1024;
constexpr size_t kBufferSize = 64 * 1024;
// As many links as the system itself follows before it calls it a loop.
constexpr int kLinkHopsMax = 40;

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The section name of a "[name]" line; false for any other line.
bool SectionOf(const std::string& text, std::string* name) {
    std::string t = Trim(text);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    *name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Key and value of a "key=value" line; false for any other line.
bool EntryOf(const std::string& text, std::string* key, std::string* value) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    *key = Trim(text.substr(0, eq));
    *value = Trim(text.substr(eq + 1));
    if (value->size() >= 2 && (value->front() == '"' || value->front() == '\'') &&
        value->back() == value->front())
        *value = value->substr(1, value->size() - 2);
    return true;
}

// One line of the file, by its byte offsets.
struct Line {
    int64_t start = 0;
    int64_t text_end = 0;  // behind the text, before its CR LF or LF
    int64_t next = 0;      // start of the next line
    bool has_eol = false;
    bool crlf = false;
    bool too_long = false;
    std::string text;      // without the line end; empty when too_long
};

struct LineReader {
    std::FILE* file = nullptr;
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    size_t pos = 0;
    size_t len = 0;
    int64_t offset = 0;
    bool error = false;
};

// false at the end of the file or on a read error (then `error` is set).
bool NextLine(LineReader* r, Line* line) {
    line->start = r->offset;
    line->text.clear();
    line->too_long = false;
    line->has_eol = false;
    int64_t count = 0;
    char last = 0;
    for (;;) {
        if (r->pos == r->len) {
            r->pos = 0;
            r->len = std::fread(r->buffer.data(), 1, r->buffer.size(), r->file);
            if (r->len == 0) {
                if (std::ferror(r->file)) r->error = true;
                break;
            }
        }
        const char* from = r->buffer.data() + r->pos;
        const size_t avail = r->len - r->pos;
        const void* nl = std::memchr(from, '\n', avail);
        const size_t take = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - from) : avail;
        if (take > 0) {
            last = from[take - 1];
            if (!line->too_long && line->text.size() + take > kLineMax) {
                line->too_long = true;
                line->text.clear();
                line->text.shrink_to_fit();
            }
            if (!line->too_long) line->text.append(from, take);
        }
        count += static_cast<int64_t>(take);
        r->pos += take;
        r->offset += static_cast<int64_t>(take);
        if (nl != nullptr) {
            ++r->pos;
            ++r->offset;
            line->has_eol = true;
            break;
        }
    }
    if (r->error || (count == 0 && !line->has_eol)) return false;
    line->crlf = line->has_eol && count > 0 && last == '\r';
    if (line->crlf && !line->too_long) line->text.pop_back();
    line->text_end = line->start + count - (line->crlf ? 1 : 0);
    line->next = r->offset;
    return true;
}

// What a pass over the file found; it stops at the key or at the end of the
// key's section.
struct Scan {
    bool ok = true;  // no read error before the pass stopped
    bool section_found = false;
    bool key_found = false;
    std::string value;
    Line key_line;
    // Behind the section's last line that is not blank, before the blank
    // lines that separate it from the next section; that line may be the
    // file's last one, without a line end.
    int64_t insert_at = 0;
    bool insert_needs_eol = false;
    // Filled when the pass reached the end of the file.
    int64_t end = 0;
    bool ends_with_eol = true;
    std::string eol;  // the file's first line end; empty when it has none
};

Scan ScanProfile(std::FILE* file, const char* section, const char* key) {
    Scan s;
    LineReader reader;
    reader.file = file;
    Line line;
    bool in_section = false;
    std::string name, k, v;
    while (NextLine(&reader, &line)) {
        if (s.eol.empty() && line.has_eol) s.eol = line.crlf ? "\r\n" : "\n";
        s.end = line.next;
        s.ends_with_eol = line.has_eol;
        const bool parsed = !line.too_long;
        if (parsed && SectionOf(line.text, &name)) {
            // Only the first section of that name counts.
            if (in_section) return s;
            if (!s.section_found && SameName(name, section)) {
                in_section = true;
                s.section_found = true;
                s.insert_at = line.next;
                s.insert_needs_eol = !line.has_eol;
            }
            continue;
        }
        if (!in_section) continue;
        if (parsed && EntryOf(line.text, &k, &v) && SameName(k, key)) {
            s.key_found = true;
            s.value = v;
            s.key_line = line;
            return s;
        }
        if (line.too_long || !Trim(line.text).empty()) {
            s.insert_at = line.next;
            s.insert_needs_eol = !line.has_eol;
        }
    }
    s.ok = !reader.error;
    return s;
}

enum class Opened { file, missing, refused };

// Opens the profile for reading. O_NONBLOCK keeps a FIFO from blocking the
// open; only a regular file is read.
Opened OpenProfile(const std::string& path, std::FILE** file, struct stat* st) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Opened::missing : Opened::refused;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return Opened::refused;
    }
    *file = fdopen(fd, "rb");
    if (*file == nullptr) {
        close(fd);
        return Opened::refused;
    }
    return Opened::file;
}

// The place of the file at the end of `path`'s links (path itself when it
// is no link); false for a loop of links or one that cannot be read.
bool ResolveLinks(const std::string& path, std::string* target) {
    std::filesystem::path p(path);
    for (int hop = 0; hop < kLinkHopsMax; ++hop) {
        struct stat ls;
        if (lstat(p.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) {
            *target = p.string();
            return true;
        }
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(p, ec);
        if (ec) return false;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return false;
}

// Copies from the current position: `count` bytes, or up to the end of the
// file when count is negative. false on a read or write error, or when the
// file ends before `count` bytes.
bool CopyBytes(std::FILE* in, std::FILE* out, int64_t count, std::vector<char>* buffer) {
    while (count != 0) {
        size_t want = buffer->size();
        if (count > 0 && static_cast<uint64_t>(count) < want) want = static_cast<size_t>(count);
        size_t got = std::fread(buffer->data(), 1, want, in);
        if (got > 0 && std::fwrite(buffer->data(), 1, got, out) != got) return false;
        if (got < want) return count < 0 && !std::ferror(in);
        if (count > 0) count -= static_cast<int64_t>(got);
    }
    return true;
}

// A new file beside `target` that no one else has, made with the mode a new
// file gets; "" when none can be made.
std::string MakeTempFile(const std::string& target, int* fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".tessmar-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        *fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (*fd >= 0) return name;
        if (errno != EEXIST) break;
    }
    return std::string();
}

// Writes `target` anew: the bytes of `in` before `cut_from`, `insert`, and
// the bytes of `in` from `cut_to` to its end. `in` null is an empty file.
bool RewriteProfile(const std::string& target, std::FILE* in, const struct stat* st, int64_t cut_from,
                    int64_t cut_to, const std::string& insert) {
    int fd = -1;
    const std::string temp = MakeTempFile(target, &fd);
    if (temp.empty()) return false;
    if (in != nullptr) {
        // The replaced profile's permissions and, where allowed, its owner.
        fchmod(fd, st->st_mode & 07777);
        if ((st->st_uid != geteuid() || st->st_gid != getegid()) && fchown(fd, st->st_uid, st->st_gid) != 0) {
            // Not allowed: the file becomes this user's.
        }
    }
    std::FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    std::vector<char> buffer(kBufferSize);
    bool ok = true;
    if (in != nullptr) ok = fseeko(in, 0, SEEK_SET) == 0 && CopyBytes(in, out, cut_from, &buffer);
    if (ok && !insert.empty()) ok = std::fwrite(insert.data(), 1, insert.size(), out) == insert.size();
    if (ok && in != nullptr)
        ok = fseeko(in, static_cast<off_t>(cut_to), SEEK_SET) == 0 && CopyBytes(in, out, -1, &buffer);
    ok = ok && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

int ProfileGetString(const STORE_PATHS* paths, const char* section, const char* key, const char* fallback,
                     char* out, int cap) {
    if (out == nullptr || cap <= 0) return 0;
    std::string value = fallback != nullptr ? fallback : "";
    std::FILE* file = nullptr;
    struct stat st;
    if (section != nullptr && key != nullptr && OpenProfile(paths->profile_file, &file, &st) == Opened::file) {
        Scan s = ScanProfile(file, section, key);
        if (s.key_found) value = s.value;
        std::fclose(file);
    }
    size_t n = value.size();
    if (n > static_cast<size_t>(cap - 1)) n = static_cast<size_t>(cap - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

bool ProfileSetString(const STORE_PATHS* paths, const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr) return false;
    std::string target;
    if (!ResolveLinks(paths->profile_file, &target)) return false;

    std::FILE* in = nullptr;
    struct stat st;
    Scan s;
    switch (OpenProfile(target, &in, &st)) {
        case Opened::refused:
            return false;
        case Opened::missing:
            if (value == nullptr) return true;
            // The profile's own folder is made; a link's is not.
            if (target == paths->profile_file) {
                std::error_code ec;
                std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
            }
            break;
        case Opened::file:
            s = ScanProfile(in, section, key);
            break;
    }

    // New lines follow the file's own line ends; a new file gets CR LF.
    const std::string eol = s.eol.empty() ? "\r\n" : s.eol;
    const std::string entry = std::string(key) + "=" + (value != nullptr ? value : "");
    int64_t cut_from = 0, cut_to = 0;
    std::string insert;
    bool change = true;
    if (!s.ok) {
        change = false;
    } else if (s.key_found) {
        cut_from = s.key_line.start;
        if (value == nullptr) {
            cut_to = s.key_line.next;
        } else {
            cut_to = s.key_line.text_end;
            insert = entry;
        }
    } else if (value == nullptr) {
        change = false;
    } else if (s.section_found) {
        cut_from = cut_to = s.insert_at;
        insert = (s.insert_needs_eol ? eol : "") + entry + eol;
    } else {
        cut_from = cut_to = s.end;
        insert = (s.ends_with_eol ? "" : eol) + "[" + section + "]" + eol + entry + eol;
    }
    bool written = !change ? s.ok : RewriteProfile(target, in, &st, cut_from, cut_to, insert);
    if (in != nullptr) std::fclose(in);
    return written;
}
