// A process that exits without undoing what it opened: a stream not deleted,
// a camera open on a grabber not closed, an acquisition still running. Each
// state runs in a child process, which must end cleanly with status 0 (under
// AddressSanitizer, a fault in the exit's teardown ends it otherwise).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AcquisitionSupport.h"
#include "ChildTest.h"

namespace ProcessExit_test {
namespace {

using namespace AcquisitionTest;

// The children: the demo grabber's camera 0 open (DemoCamera), delivering
// from DMA channel 0, left as each test says when the process exits.
using ProcessExit = DemoCamera;

TEST_F(ProcessExit, DISABLED_WithACameraOpen) {
    DeliverFrames();
    std::exit(0);
}

TEST_F(ProcessExit, DISABLED_WithAStreamNotDeleted) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 2);
    std::exit(0);
}

TEST_F(ProcessExit, DISABLED_DuringAnAcquisition) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
    std::exit(0);
}

TEST(ProcessExitStates, EachEndsTheProcessCleanly) {
    for (const char* state : {"WithACameraOpen", "WithAStreamNotDeleted", "DuringAnAcquisition"}) {
        EXPECT_EQ(FGLibTest::RunDisabledTestInChild(std::string("ProcessExit.DISABLED_") + state), 0)
            << state << ": the child's output is above";
    }
}

}  // namespace
}  // namespace ProcessExit_test
