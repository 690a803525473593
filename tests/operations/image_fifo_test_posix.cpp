// An image that is a FIFO: opening one would block the session's thread
// until another program came to its other end, so it is refused at once.
#include <string>

#include "tests/operations/ops_fixture.h"
#include "tests/support/fifo_guard.h"

namespace {

TEST_F(OpsTest, AnImageThatIsAFifoIsRefusedAtOnce) {
    const std::string path = drive.file("image.enc");
    ASSERT_TRUE(MakeFifo(path));
    headless::QueueFileChoice(path);
    DispatchCommand(&session, BTN_FIND, 0);
    EXPECT_TRUE(ReturnsWithoutBlocking(path, [this] { DispatchCommand(&session, ID_FWUG_INPROCESS, 0); }));
    EXPECT_EQ(Recv(), "BTN_FIND\r\n\r\nError, failed to open the Reader.enc File, Ln 446");
    EXPECT_EQ(fake_port::OpenCount(), 0);
}

}  // namespace
