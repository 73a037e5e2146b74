// The camera part of scripts/run: opens the first grabber through the grabber
// library (without a service), reads a few of its features by name, scans its
// cameras, opens the first one with its GenICam description and prints its
// geometry and pixel format. Then it streams ten frames from each of the first
// two cameras at once (on the demo grabber: its built-in cameras on their
// simulated streams) and prints where each buffer's demo ramp starts.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibInit.h"
#include "VNFGLibStream.h"
#include "VNSettings.h"

namespace {

constexpr uint32_t kFrames = 10;
constexpr int kBuffers = 4;

// What the camera callback saw: the frames, and the end of the acquisition.
struct Frames {
    std::mutex lock;
    std::condition_variable changed;
    uint32_t count = 0;
    bool ended = false;

    static void Delivered(void* context, STREAM_HANDLE stream) {
        Frames& frames = *static_cast<Frames*>(context);
        std::lock_guard<std::mutex> guard(frames.lock);
        if (stream == 0)
            frames.ended = true;
        else
            ++frames.count;
        frames.changed.notify_all();
    }
    bool WaitEnd() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [this] { return ended; });
    }
};

// One open camera's acquisition of kFrames frames into kBuffers library buffers.
struct Acquisition {
    CAMHANDLE camera = 0;
    STREAM_HANDLE stream = 0;
    Frames frames;

    bool Start() {
        size_t payload = 0;
        if (VNFG_StreamCreate(camera, &stream, 0) != FGSTATUS_OK ||
            VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr) != FGSTATUS_OK)
            return false;
        for (int i = 0; i < kBuffers; ++i) {
            STREAM_BUFFER_HANDLE buffer = 0;
            if (VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer) != FGSTATUS_OK) return false;
        }
        return VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO) == FGSTATUS_OK &&
               VNFG_CameraCallbackRegister(camera, &Frames::Delivered, &frames) == FGSTATUS_OK &&
               VNFG_CameraStart(camera, stream, kFrames) == FGSTATUS_OK;
    }
    // Prints the frames and the first byte of each buffer; true when all came.
    bool Report() {
        const bool ended = frames.WaitEnd();
        std::printf("camera 0x%X: %u frames, acquisition %s; first bytes of the buffers:", camera, frames.count,
                    ended ? "ended" : "did not end");
        for (uint32_t i = 0; i < kBuffers; ++i) {
            const auto* pixels = static_cast<const unsigned char*>(VNFG_StreamGetPtr(stream, i));
            if (pixels != nullptr) std::printf(" 0x%02X", pixels[0]);
        }
        std::printf("\n");
        return ended && frames.count == kFrames;
    }
    ~Acquisition() {
        if (camera == 0) return;
        VNFG_CameraStop(camera);
        if (stream != 0) VNFG_StreamDelete(stream);
    }
};

}  // namespace

// The settings library keeps the settings of this program's run in its
// memory: the user's settings files are read but left as they were.
extern "C" int VNSettingsProcessOnly() { return 1; }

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
        result = 0;
        {
            const int streamed = count < 2 ? count : 2;
            Acquisition acquisitions[2];
            for (int i = 0; i < streamed; ++i) {
                if (i > 0 && VNFG_CameraOpen2(cameras[i], nullptr) != FGSTATUS_OK) continue;
                acquisitions[i].camera = cameras[i];
                if (!acquisitions[i].Start()) {
                    std::printf("camera 0x%X: could not stream\n", cameras[i]);
                    result = 1;
                }
            }
            for (int i = 0; i < streamed; ++i)
                if (acquisitions[i].camera != 0 && acquisitions[i].stream != 0 && !acquisitions[i].Report()) result = 1;
        }
        for (int i = 0; i < count && i < 2; ++i) VNFG_CameraClose(cameras[i]);
    } else if (count > 0) {
        std::printf("camera 0x%X: could not open\n", cameras[0]);
    }
    VNFG_Close(grabber);
    return result;
}
