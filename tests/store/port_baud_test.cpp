/*
 * Tests how a TTYINFO record's port number and baud rate are restored from disk and stored back.
 * The port number is a single digit in Port.txt in the current folder, so PortFile switches into a
 * fresh temporary folder for each test. The baud rate is a string under
 * Tessmar_App/DefaultBaudRate in a profile below a temporary drive root. Every record starts from
 * SetInitialPortValues; in the tests, unusable input ends in port 1 and baud 56000.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "serial/ttyinfo.h"
#include "store/profile.h"
#include "store/store.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr char kSection[] = "Tessmar_App";
constexpr char kKey[] = "DefaultBaudRate";
// A value nobody stores, to tell an absent key from any real one.
constexpr char kAbsent[] = "<absent>";

// Heap-allocates a record and sets its initial values, so each case starts from the same defaults.
std::unique_ptr<TTYINFO> NewRecord() {
    auto tty = std::make_unique<TTYINFO>();
    SetInitialPortValues(tty.get());
    return tty;
}

// "Port.txt" lies in the current folder: each test runs in a fresh one.
class PortFile : public ::testing::Test {
protected:
    void SetUp() override { InitStore(&store); }
    STORE store;
    TempFolder tmp;
    // Declared after tmp, so the folder exists before it is entered.
    InFolder here{tmp.path()};
};

// The profile lies below a drive root of the test's own.
class BaudProfile : public ::testing::Test {
protected:
    void SetUp() override {
        InitStore(&store);
        SetDriveRoot(&store.paths, tmp.path().string().c_str());
    }

    std::optional<std::string> ProfileValue() {
        char buf[128];
        ProfileGetString(&store.paths, kSection, kKey, kAbsent, buf, sizeof buf);
        // The kAbsent fallback is mapped back to nullopt, so a missing key stays distinct from any
        // stored text.
        if (std::string(buf) == kAbsent) return std::nullopt;
        return std::string(buf);
    }

    void SetProfileValue(const std::optional<std::string>& v) {
        // nullopt passes a null value, which removes the key.
        ProfileSetString(&store.paths, kSection, kKey, v ? v->c_str() : nullptr);
    }

    STORE store;
    TempFolder tmp;
};

}  // namespace

TEST_F(PortFile, RestoreReadsOneDigitOneToEight) {
    struct Case {
        const char* name;
        std::optional<std::string> content;
        int port;
    } cases[] = {
        {"missing", std::nullopt, 1},
        {"empty", std::string(), 1},
        {"3", std::string("3"), 3},
        {"8 CR LF", std::string("8\r\n"), 8},
        {"nine", std::string("9"), 1},
        {"zero", std::string("0"), 1},
        {"letter", std::string("x5"), 1},
        {"high byte", std::string("\xB1"), 1},
    };
    // Only the first byte counts: '1' to '8' gives that port, as "8\r\n" shows; a missing or empty
    // file, '0', '9', a letter or a high byte gives 1.
    for (const Case& c : cases) {
        std::filesystem::remove("Port.txt");
        if (c.content) WriteFile("Port.txt", *c.content);
        auto tty = NewRecord();
        RestorePortNumber(&store, tty.get());
        EXPECT_EQ(tty->port_number, c.port) << c.name;
        // Any file left open would stay open behind the next caller.
        EXPECT_EQ(FileWrite(&store.files, "x", 1), 1) << c.name;
    }
}

TEST_F(PortFile, AFolderNamedPortTxtGivesCom1AndStaysAFolder) {
    // A folder named Port.txt reads like a missing file, and storing neither replaces nor fills
    // it.
    std::filesystem::create_directory("Port.txt");
    WriteFile("Port.txt/5", "5");
    auto tty = NewRecord();
    RestorePortNumber(&store, tty.get());
    EXPECT_EQ(tty->port_number, 1);
    tty->port_number = 3;
    StorePortNumber(&store, tty.get());
    EXPECT_TRUE(std::filesystem::is_directory("Port.txt"));
    EXPECT_EQ(FileWrite(&store.files, "x", 1), 1) << "nothing left open";
}

TEST_F(PortFile, StoreRewritesTheDigitInPlaceOrCreatesAOneByteFile) {
    auto tty = NewRecord();
    tty->port_number = 3;
    WriteFile("Port.txt", "5\r\n");
    // The digit is written over byte 0 and the trailing CR LF stays; a missing file is created
    // holding just the digit.
    StorePortNumber(&store, tty.get());
    EXPECT_EQ(ReadFile("Port.txt"), "3\r\n");

    std::filesystem::remove("Port.txt");
    StorePortNumber(&store, tty.get());
    EXPECT_EQ(ReadFile("Port.txt"), "3");

    auto back = NewRecord();
    RestorePortNumber(&store, back.get());
    EXPECT_EQ(back->port_number, 3);

    // A number without a digit of its own is not stored at all.
    for (uint8_t bad : {0, 9, 12, 255}) {
        tty->port_number = bad;
        StorePortNumber(&store, tty.get());
        EXPECT_EQ(ReadFile("Port.txt"), "3") << int(bad);
    }
}

TEST_F(BaudProfile, RestoreTakesTheFirstRowThatPrefixesTheValue) {
    struct Case {
        std::optional<std::string> value;
        uint32_t baud;
    } cases[] = {
        {std::string("3000"), 300},     {std::string("1100"), 110},       {std::string("57600"), 56000},
        {std::string(""), 56000},       {std::nullopt, 56000},            {std::string("9600"), 9600},
        {std::string("128000"), 128000}, {std::string("256000"), 256000}, {std::string("14400"), 14400},
        {std::string("19200baud"), 19200}, {std::string("fast"), 56000},  {std::string("2400"), 2400},
    };
    // Restoring takes the first table rate whose decimal text begins the stored value, so "3000"
    // gives 300, "1100" gives 110 and "19200baud" gives 19200. "57600", an empty or missing value
    // and "fast" match none and give 56000.
    for (const Case& c : cases) {
        SetProfileValue(c.value);
        auto tty = NewRecord();
        RestoreBaudRate(&store, tty.get());
        EXPECT_EQ(tty->baud_rate, c.baud) << (c.value ? *c.value : "absent");
    }
}

TEST_F(BaudProfile, StoreWritesOnlyRatesOfTheTable) {
    const uint32_t rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000};
    // Each of the 13 table rates is stored as its decimal text and restores to the same rate.
    for (uint32_t rate : rates) {
        auto tty = NewRecord();
        tty->baud_rate = rate;
        StoreBaudRate(&store, tty.get());
        EXPECT_EQ(ProfileValue(), std::to_string(rate));
        auto back = NewRecord();
        RestoreBaudRate(&store, back.get());
        EXPECT_EQ(back->baud_rate, rate);
    }
    SetProfileValue(std::string("38400"));
    // Rates outside the table leave the stored 38400 unchanged.
    for (uint32_t rate : {57600u, 115200u, 9601u}) {
        auto tty = NewRecord();
        tty->baud_rate = rate;
        StoreBaudRate(&store, tty.get());
        EXPECT_EQ(ProfileValue(), std::string("38400")) << rate;
    }
}
