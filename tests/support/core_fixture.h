// The set-up the tests of the core share: the default headless host, a
// session on it with the window's initial values and its drive root in a
// folder of the test's own, and a port record attached to the session (the
// fake port or the real backend, whichever the test links).
#pragma once

#include <gtest/gtest.h>

#include "sequencer/command_ids.h"
#include "sequencer/seqinfo.h"
#include "sequencer/session.h"
#include "serial/port.h"
#include "store/paths.h"
#include "tests/support/host_headless.h"
#include "tests/support/temp_folder.h"

class CoreTest : public ::testing::Test {
protected:
    TempFolder drive;  // the session's drive root: no trace file unless a test makes one
    SESSION session{};
    SEQINFO& seq = session.seq;
    TTYINFO* tty = nullptr;

    void SetUp() override {
        headless::Reset();
        InitSession(&session, headless::Host());
        headless::Attach(&session);
        SetDriveRoot(&session.store.paths, drive.path().string().c_str());
        ASSERT_EQ(InitPortRecord(&tty), 1);
        SessionSetPort(&session, tty);
    }

    void TearDown() override {
        SessionSetPort(&session, nullptr);
        if (tty != nullptr) FreePortRecord(tty);  // closes the port (and joins its thread) first
        tty = nullptr;
        EndSession(&session);
    }

    // A new record and a clean host for the next case of a table.
    void Fresh() {
        TearDown();
        SetUp();
    }

    std::string Recv() const { return headless::Pane(EDIT_RECV); }
    std::string Debug() const { return headless::Pane(EDIT_DEBUG); }
    std::string Progress() const { return headless::Pane(EDIT_PROGRESS); }
};
