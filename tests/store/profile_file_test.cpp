// The POSIX profile file: a profile that cannot be read is never replaced,
// a readable one keeps every byte but the value's line, a symlinked one is
// written through its link, and a huge one is read without holding it.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "store/paths.h"
#include "store/profile.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kSection[] = "Tessmar_App";
constexpr char kKey[] = "DefaultBaudRate";

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        SetDriveRoot(&paths, tmp.path().string().c_str());
        fs::create_directories(tmp.path() / "windows");
        ini = paths.profile_file;
    }

    std::string Get(const char* fallback = "57600") {
        char buf[98];
        ProfileGetString(&paths, kSection, kKey, fallback, buf, sizeof buf);
        return buf;
    }
    // Everything in the profile's folder: name and kind, and a file's bytes.
    std::string Folder() {
        std::string all;
        for (const auto& e : fs::directory_iterator(tmp.path() / "windows")) {
            all += e.path().filename().string();
            all += e.is_symlink() ? " link->" + fs::read_symlink(e.path()).string() : "";
            if (e.is_regular_file() && !e.is_symlink()) all += " [" + ReadFile(e.path().string()) + "]";
            all += "\n";
        }
        return all;
    }

    TempFolder tmp;
    STORE_PATHS paths;
    std::string ini;
};

// Runs `body` in a child process as a user other than root (as the same
// user when the tests do not run as root), so that file permissions apply.
// Returns the child's exit code.
int RunUnprivileged(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 98;
    return WEXITSTATUS(status);
}

}  // namespace

TEST_F(ProfileFile, AnUnreadableProfileIsNeverReplaced) {
    const std::string before = "[windows]\r\nload=\r\n[Tessmar_App]\r\nDefaultBaudRate=9600\r\n";
    WriteFile(ini, before);
    chmod(ini.c_str(), 0);
    // Everyone may write the folder: only the profile's own mode stops a reader.
    chmod(tmp.path().c_str(), 0777);
    chmod((tmp.path() / "windows").c_str(), 0777);

    int code = RunUnprivileged([&] {
        char buf[98];
        if (ProfileGetString(&paths, kSection, kKey, "57600", buf, sizeof buf) != 5) return 1;
        if (ProfileSetString(&paths, kSection, kKey, "38400")) return 2;
        return 0;
    });
    ASSERT_NE(code, 99) << "could not change to another user";
    EXPECT_EQ(code, 0) << "1: not read as absent, 2: store said it wrote";
    EXPECT_EQ(Folder(), "win.ini [" + before + "]\n") << "replaced, or a temporary file left behind";
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms::none);
}

TEST_F(ProfileFile, AProfileThatIsNoFileIsLeftAlone) {
    // A folder, and a FIFO (which would block a reader until a writer came).
    fs::create_directory(ini);
    EXPECT_EQ(Get(), "57600");
    EXPECT_FALSE(ProfileSetString(&paths, kSection, kKey, "38400"));
    EXPECT_EQ(Folder(), "win.ini\n") << "no temporary file is left";
    fs::remove(ini);

    ASSERT_TRUE(MakeFifo(ini));
    std::string got;
    bool stored = true;
    EXPECT_TRUE(ReturnsWithoutBlocking(ini, [&] {
        got = Get();
        stored = ProfileSetString(&paths, kSection, kKey, "38400");
    }));
    EXPECT_EQ(got, "57600");
    EXPECT_FALSE(stored);
    EXPECT_TRUE(fs::is_fifo(ini)) << "replaced by a file";
    EXPECT_EQ(Folder(), "win.ini\n");

    // A link that leads round in a circle has no file behind it either.
    fs::remove(ini);
    fs::create_symlink("loop", ini);
    fs::create_symlink("win.ini", tmp.path() / "windows" / "loop");
    EXPECT_EQ(Get(), "57600");
    EXPECT_FALSE(ProfileSetString(&paths, kSection, kKey, "38400"));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(fs::read_symlink(ini), "loop");
}

TEST_F(ProfileFile, EveryOtherByteStays) {
    const std::string long_line(300000, 'L');  // far beyond any read buffer
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"odd lines around the value",
         "\xEF\xBB\xBF; bom\r\n[a]\rold mac\r\nnul\0byte=1\n\n[TESSMAR_APP]\n  DefaultBaudRate = 9600 \r\n"
         "x\ty=\"q\"\n[b]\nDefaultBaudRate=1"s,
         "\xEF\xBB\xBF; bom\r\n[a]\rold mac\r\nnul\0byte=1\n\n[TESSMAR_APP]\nDefaultBaudRate=38400\r\n"
         "x\ty=\"q\"\n[b]\nDefaultBaudRate=1"s},
        {"long lines before and after",
         long_line + "\n[Tessmar_App]\n" + long_line + "=x\nDefaultBaudRate=9600\n" + long_line,
         long_line + "\n[Tessmar_App]\n" + long_line + "=x\nDefaultBaudRate=38400\n" + long_line},
        {"value on the last line without a line end", "[Tessmar_App]\r\nDefaultBaudRate=9600",
         "[Tessmar_App]\r\nDefaultBaudRate=38400"},
        {"new key behind a long section", "[Tessmar_App]\n" + long_line + "\n\n[z]\n",
         "[Tessmar_App]\n" + long_line + "\nDefaultBaudRate=38400\n\n[z]\n"},
        {"new section behind a last line without a line end", "[a]\r\n" + long_line,
         "[a]\r\n" + long_line + "\r\n[Tessmar_App]\r\nDefaultBaudRate=38400\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile(ini, c.before);
        chmod(ini.c_str(), 0640);
        ASSERT_TRUE(ProfileSetString(&paths, kSection, kKey, "38400")) << c.name;
        EXPECT_TRUE(ReadFile(ini) == c.after) << c.name;
        EXPECT_EQ(Get(), "38400") << c.name;
        EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0640)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "windows"), fs::directory_iterator()), 1)
            << c.name << ": a temporary file was left";
    }
}

TEST_F(ProfileFile, ASymlinkedProfileIsWrittenThroughItsLink) {
    const std::string before = "[windows]\nload=\n\n[Tessmar_App]\nDefaultBaudRate=9600\n\n[later]\nk=v\n";
    const std::string after = "[windows]\nload=\n\n[Tessmar_App]\nDefaultBaudRate=38400\n\n[later]\nk=v\n";
    const fs::path real_folder = tmp.path() / "elsewhere";
    const fs::path real = real_folder / "profile.ini";
    fs::create_directories(real_folder);

    // Relative and absolute links, and a link to a link.
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"relative", "../elsewhere/profile.ini"},
        {"absolute", real.string()},
        {"two hops", "hop"},
    };
    fs::create_symlink(real, tmp.path() / "windows" / "hop");
    for (const auto& c : cases) {
        WriteFile(real.string(), before);
        chmod(real.c_str(), 0600);
        fs::remove(ini);
        fs::create_symlink(c.target, ini);
        EXPECT_EQ(Get(), "9600") << c.name;
        ASSERT_TRUE(ProfileSetString(&paths, kSection, kKey, "38400")) << c.name;
        EXPECT_TRUE(fs::is_symlink(ini)) << c.name;
        EXPECT_EQ(fs::read_symlink(ini), c.target) << c.name;
        EXPECT_EQ(ReadFile(real.string()), after) << c.name;
        EXPECT_EQ(fs::status(real).permissions(), fs::perms(0600)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(real_folder), fs::directory_iterator()), 1) << c.name;
    }

    // A link whose file does not exist yet: the file is made behind it.
    fs::remove(real);
    ASSERT_TRUE(ProfileSetString(&paths, kSection, kKey, "38400"));
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(ReadFile(real.string()), "[Tessmar_App]\r\nDefaultBaudRate=38400\r\n");
}

TEST_F(ProfileFile, AHugeProfileIsReadWithoutHoldingIt) {
    // 128 MiB of zero bytes (a sparse file, so it takes no disk), then the value.
    const std::string tail = "\n[Tessmar_App]\nDefaultBaudRate=19200\n";
    const std::uintmax_t hole = 128u << 20;
    WriteFile(ini, "");
    fs::resize_file(ini, hole);
    {
        std::ofstream out(ini, std::ios::binary | std::ios::app);
        out << tail;
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(Get(), "19200");
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak in KiB; reading the file whole would add 128 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024);
}
