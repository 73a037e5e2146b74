#pragma once

// The demo board opened once as grabber 0 for the whole benchmark run, in a
// process that works without the hardware service; closed when the run ends.
// Every benchmark of the demo grabber takes it from here, so that the board
// is opened once whichever benchmarks a run selects.

#include "VNFGLib.h"

namespace DemoGrabberBench {

class DemoGrabber {
public:
    DemoGrabber() {
        VNFGLib_InitInternalParameters internal{};
        internal.runWithoutService = 1;
        VNFGLib_InitializeInternal(nullptr, &internal);
        if (VNFG_Scan(nullptr, 0) >= 1) handle = VNFG_OpenEx(0, nullptr);
    }
    ~DemoGrabber() {
        if (handle != INVALID_FGHANDLE) VNFG_Close(handle);
    }
    FGHANDLE handle = INVALID_FGHANDLE;
};

inline FGHANDLE Grabber() {
    static DemoGrabber s_grabber;
    return s_grabber.handle;
}

}  // namespace DemoGrabberBench
