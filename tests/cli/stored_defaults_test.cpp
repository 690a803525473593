/*
 * Tests LoadStoredDefaults, which gives the default serial port from a Port.txt file and the
 * default baud rate from the stored profile. Each test runs from a fresh temporary folder, and the
 * store paths point at that folder's drive root.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/stored_defaults.h"
#include "store/profile.h"
#include "store/store.h"
#include "store/paths.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr char kSection[] = "Tessmar_App";
constexpr char kKey[] = "DefaultBaudRate";

// "Port.txt" is read from the current folder, the rate from the profile;
// each test gets a fresh folder and puts the profile value back.
class StoredDefaults : public ::testing::Test {
protected:
    // This points the store paths at the temporary root before each test, so ProfileSetString and
    // LoadStoredDefaults use the same profile.
    void SetUp() override { SetDriveRoot(&paths, root()); }
    const char* root() const { return tmp_root.c_str(); }
    TempFolder tmp;
    // Members are built in the order they are declared, so tmp exists before here and tmp_root
    // read its path.
    InFolder here{tmp.path()};
    std::string tmp_root = tmp.path().string();
    STORE_PATHS paths{};
};

}  // namespace

TEST_F(StoredDefaults, PortFromPortFileElseCom1) {
    struct Case {
        std::optional<std::string> file;
        const char* port;
    };
    // Digits 1 to 8 select that COM port, and only the first character counts, so "42" gives COM4.
    // Anything else gives COM1: a missing file, 9, an empty file or a letter.
    const Case cases[] = {
        {std::nullopt, "COM1"}, {"3", "COM3"}, {"8", "COM8"}, {"9", "COM1"},
        {"", "COM1"},           {"x", "COM1"}, {"42", "COM4"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(tmp.file("Port.txt"));
        if (c.file) WriteFile(tmp.file("Port.txt"), *c.file);
        // The file is removed at the start of each pass so that an earlier case's content cannot
        // leak into the next one.
        EXPECT_EQ(LoadStoredDefaults(root()).port, c.port) << (c.file ? *c.file : "<no file>");
    }
}

TEST_F(StoredDefaults, BaudFromTheProfileElse56000) {
    struct Case {
        const char* stored;  // null: no value
        uint32_t baud;
    };
    const Case cases[] = {
        {nullptr, 56000}, {"115200", 56000}, {"38400", 38400}, {"9600", 9600}, {"57600", 56000}, {"3000", 300},
    };
    for (const Case& c : cases) {
        // A null value stores nothing under the key, so that case exercises the fallback.
        ProfileSetString(&paths, kSection, kKey, c.stored);
        EXPECT_EQ(LoadStoredDefaults(root()).baud, c.baud) << (c.stored ? c.stored : "<none>");
    }
}
