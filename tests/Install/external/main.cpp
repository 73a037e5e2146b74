// Opens the first board through the installed grabber library and reads one
// of its features by name.
#include <cstdio>

#include "VNFGLib.h"

int main() {
    VNFGLib_InitInternalParameters internal{};
    internal.runWithoutService = 1;
    if (VNFGLib_InitializeInternal(nullptr, &internal) != FGSTATUS_OK) return 2;
    unsigned ids[8] = {};
    if (VNFG_Scan(ids, 8) < 1) return 3;
    const FGHANDLE grabber = VNFG_OpenEx(0, nullptr);
    if (grabber == INVALID_FGHANDLE) return 4;
    const long long cameras = VNFG_GetGrabberValueInt(grabber, "MaxCameras");
    std::printf("board 0x%08X, MaxCameras %lld\n", ids[0], cameras);
    VNFG_Close(grabber);
    return cameras > 0 ? 0 : 5;
}
