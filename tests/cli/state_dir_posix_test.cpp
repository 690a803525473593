/*
 * Tests StateFolder, which picks the per-user folder for state files from XDG_STATE_HOME or HOME.
 * Each case sets both variables through EnvGuard, which restores the previous environment when it
 * goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/state_dir.h"

namespace {

// Sets or removes an environment variable for the life of the guard.
class EnvGuard {
public:
    // The old value is copied before setenv or unsetenv runs, because the pointer returned by
    // getenv may not stay valid after the environment changes.
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is stored, so the name must outlive the guard; string literals are used
    // here.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(StateFolder, XdgStateHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // XDG_STATE_HOME counts only when it is set, non-empty and absolute; otherwise the folder is
    // ~/.local/state/tessmar. Without an absolute HOME the result is an empty string.
    const Case cases[] = {
        {"/var/xdg", "/home/tech", "/var/xdg/tessmar"},
        {nullptr, "/home/tech", "/home/tech/.local/state/tessmar"},
        {"", "/home/tech", "/home/tech/.local/state/tessmar"},
        {"relative/state", "/home/tech", "/home/tech/.local/state/tessmar"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        // Both guards are destroyed at the end of each pass, so every case starts from the test
        // process's own environment.
        EnvGuard xdg("XDG_STATE_HOME", c.xdg);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(StateFolder(), c.folder) << (c.xdg ? c.xdg : "<unset>") << " " << (c.home ? c.home : "<unset>");
    }
}
