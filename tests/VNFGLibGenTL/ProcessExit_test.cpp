// A GenTL consumer that exits without GCCloseLib: its device open, its data
// stream acquiring into queued buffers. The child process must end cleanly
// with status 0 (under AddressSanitizer, a fault in the exit's teardown ends
// it otherwise).

#include <gtest/gtest.h>

#include <cstdlib>

#include "ChildTest.h"
#include "GenTLFixture.h"

namespace ProcessExit_test {
namespace {

using namespace GenTLTest;

class ConsumerExit : public Device, public StreamCalls {};

TEST_F(ConsumerExit, DISABLED_WithoutClosingTheLibrary) {
    DeliverFrames();
    ASSERT_EQ(GenTL().DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : Allocate(4)) ASSERT_EQ(GenTL().DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(GenTL().DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NE(Next(event).BufferHandle, nullptr);
    std::exit(0);
}

TEST(ConsumerExitState, AnAcquiringConsumerEndsCleanlyWithoutGCCloseLib) {
    EXPECT_EQ(FGLibTest::RunDisabledTestInChild("ConsumerExit.DISABLED_WithoutClosingTheLibrary"), 0)
        << "the child's output is above";
}

}  // namespace
}  // namespace ProcessExit_test
