/*
 * Checks AppendRecordLine, which adds its text plus a newline to the end of a file and reports
 * success. On failure it returns false and puts a message naming the file into the message string.
 * Each test writes into its own TempFolder and reads the result back with ReadFile.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/record_file.h"
#include "tests/support/temp_folder.h"

TEST(RecordFile, AppendsOneLineEach) {
    TempFolder tmp;
    const std::string path = tmp.file("units.jsonl");
    std::string message;
    // The message is streamed after each assertion so that a failed append shows its reason in the
    // test output.
    ASSERT_TRUE(AppendRecordLine(path, R"({"port":"COM3"})", &message)) << message;
    ASSERT_TRUE(AppendRecordLine(path, R"({"port":"COM4"})", &message)) << message;
    EXPECT_EQ(ReadFile(path), "{\"port\":\"COM3\"}\n{\"port\":\"COM4\"}\n");
}

TEST(RecordFile, UnwritableGivesTheReason) {
    TempFolder tmp;
    std::string message;
    // The folders in this path were never created, so the append has nowhere to write and must
    // fail.
    EXPECT_FALSE(AppendRecordLine(tmp.file("no/such/folder/units.jsonl"), "{}", &message));
    EXPECT_NE(message.find("units.jsonl"), std::string::npos) << message;
}

// Writers that do not know of each other (threads here, programs on a
// production line) never cut into each other's lines.
TEST(RecordFile, ConcurrentWritersKeepLinesWhole) {
    TempFolder tmp;
    const std::string path = tmp.file("units.jsonl");
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // Long lines, so a split write would show.
            const std::string body(3000, static_cast<char>('a' + w));
            std::string message;
            // Each line is the writer's digit, a colon and 3000 copies of its letter, so a whole
            // line is 3002 characters long. The return value is ignored here; only the final file
            // is checked.
            for (int i = 0; i < kLines; ++i) AppendRecordLine(path, std::to_string(w) + ":" + body, &message);
        });
    }
    for (std::thread& t : writers) t.join();
    std::istringstream in(ReadFile(path));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.size(), 3002u);
        // The letter comes from the digit at the front of the line. For example, writer 2 wrote
        // "2:" followed by 'c'. If any other byte appears after index 2, two writes were
        // interleaved.
        const char mark = static_cast<char>('a' + (line[0] - '0'));
        ASSERT_EQ(line.find_first_not_of(mark, 2), std::string::npos) << "line " << count << " was cut into";
    }
    // Every append from all four writers must arrive as one whole line: 4 × 200 = 800 lines.
    EXPECT_EQ(count, kWriters * kLines);
}
