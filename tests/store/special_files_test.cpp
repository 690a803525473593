// Port.txt and RdFlash.txt that are FIFOs: the tool carries on with its
// defaults at once and leaves them as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sequencer/command_ids.h"
#include "sequencer/session.h"
#include "serial/ttyinfo.h"
#include "store/paths.h"
#include "store/store.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/host_headless.h"
#include "tests/support/temp_folder.h"

namespace {

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        InitSession(&session, headless::Host());
        SetDriveRoot(&session.store.paths, tmp.path().string().c_str());
        // Creates the trace file's folder, so that MakeFifo can place the FIFO at the trace path.
        std::filesystem::create_directories(std::filesystem::path(session.store.paths.trace_file).parent_path());
    }
    void TearDown() override { EndSession(&session); }
    TempFolder tmp;
    // Port.txt is a relative name, so it resolves inside the temporary folder.
    InFolder here{tmp.path()};
    SESSION session{};
};

}  // namespace

TEST_F(SpecialFiles, PortTxtFifoGivesCom1) {
    ASSERT_TRUE(MakeFifo("Port.txt"));
    auto tty = std::make_unique<TTYINFO>();
    SetInitialPortValues(tty.get());
    // The guard fails the test if restoring blocks on the FIFO; the record keeps port 1.
    EXPECT_TRUE(ReturnsWithoutBlocking("Port.txt", [&] { RestorePortNumber(&session.store, tty.get()); }));
    EXPECT_EQ(tty->port_number, 1);

    // With a writer holding a digit in it, it still is no Port.txt.
    int writer = open("Port.txt", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "5", 1), 1);
    RestorePortNumber(&session.store, tty.get());
    EXPECT_EQ(tty->port_number, 1);
    close(writer);

    tty->port_number = 3;
    // Storing neither blocks nor replaces the FIFO with a regular file.
    EXPECT_TRUE(ReturnsWithoutBlocking("Port.txt", [&] { StorePortNumber(&session.store, tty.get()); }));
    EXPECT_TRUE(std::filesystem::is_fifo("Port.txt"));
    EXPECT_EQ(FileWrite(&session.store.files, "x", 1), 1) << "nothing left open";
}

TEST_F(SpecialFiles, TraceFileFifoIsNoTraceFile) {
    const std::string trace = session.store.paths.trace_file;
    ASSERT_TRUE(MakeFifo(trace));
    headless::SetPane(EDIT_DEST, "1234567");
    // The guard covers all three calls; the pane keeps its text, no trace text reaches the FIFO
    // and no file stays open.
    EXPECT_TRUE(ReturnsWithoutBlocking(trace, [this] {
        RestoreDestination(&session);
        TraceLogAppend(&session.store, "ST_START\n", 9);
        SaveDestination(&session);
    }));
    EXPECT_EQ(headless::Pane(EDIT_DEST), "1234567");
    EXPECT_TRUE(std::filesystem::is_fifo(trace));
    EXPECT_EQ(FileWrite(&session.store.files, "x", 1), 1) << "nothing left open";
}
