// The camera part of scripts/run: opens the first grabber through the grabber
// library (without a service), reads a few of its features by name, scans its
// cameras, opens the first one with its GenICam description and prints its
// geometry and pixel format.

#include <cstdio>

#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibInit.h"

int main() {
    VNFGLib_InitInternalParameters internal{};
    internal.runWithoutService = 1;
    if (VNFGLib_InitializeInternal(nullptr, &internal) != FGSTATUS_OK) {
        std::printf("grabber library: could not initialise\n");
        return 1;
    }
    unsigned ids[8] = {};
    if (VNFG_Scan(ids, 8) < 1) {
        std::printf("grabber library: no board\n");
        return 1;
    }
    const FGHANDLE grabber = VNFG_OpenEx(0, nullptr);
    if (grabber == INVALID_FGHANDLE) {
        std::printf("grabber 0x%08X: could not open\n", ids[0]);
        return 1;
    }
    char status[64] = {};
    uint32_t statusSize = sizeof status;
    VNFG_GetGrabberValueStringCopy(grabber, "DeviceStatus", status, &statusSize);
    std::printf("grabber 0x%X open: product 0x%08X, DeviceStatus \"%s\"\n", grabber, ids[0], status);
    for (const char* name : {"SerialNumber", "MaxCameras", "DevicePciGeneration", "DeviceTemperatureCriticalThreshold",
                             "CameraDiscoveryLinkMask"})
        std::printf("  %-36s %lld\n", name, static_cast<long long>(VNFG_GetGrabberValueInt(grabber, name)));
    CAMHANDLE cameras[16] = {};
    int count = 16;
    const FGSTATUS scanned = VNFG_CameraScan(grabber, cameras, &count);
    std::printf("grabber 0x%08X: %d camera(s) (scan 0x%X)\n", ids[0], count, static_cast<unsigned>(scanned));
    int result = 1;
    if (count > 0 && VNFG_CameraOpen2(cameras[0], nullptr) == FGSTATUS_OK) {
        char format[64] = {};
        uint32_t size = sizeof format;
        VNFG_GetCameraValueStringCopy(cameras[0], "PixelFormat", format, &size);
        std::printf("camera 0x%X: Width %lld, Height %lld, PixelFormat %s (0x%llX)\n", cameras[0],
                    static_cast<long long>(VNFG_GetCameraValueInt(cameras[0], "Width")),
                    static_cast<long long>(VNFG_GetCameraValueInt(cameras[0], "Height")), format,
                    static_cast<unsigned long long>(VNFG_GetCameraValueInt(cameras[0], "PixelFormat")));
        VNFG_CameraClose(cameras[0]);
        result = 0;
    } else if (count > 0) {
        std::printf("camera 0x%X: could not open\n", cameras[0]);
    }
    VNFG_Close(grabber);
    return result;
}
