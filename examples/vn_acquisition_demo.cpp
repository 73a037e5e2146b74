// The acquisition part of scripts/run: the simulated board opened as a
// CoaXPress frame grabber, camera detection on its links (the simulated
// camera on link 0), the camera opened with the demo camera's description
// (beside this program), a stream of eight library buffers, and twenty
// frames through the stream callback, each printed with its buffer id and
// size. The settings it runs with (the simulated grabber, a fast discovery,
// no service) are its own process's: the user's settings files are read but
// left as they were, whether the demo succeeds or fails.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibStream.h"
#include "VNSettings.h"

namespace {

constexpr uint32_t kCoaXPressGrabber = 0x400;
constexpr uint32_t kFrames = 20;
constexpr int kBuffers = 8;
constexpr int64_t kWidth = 640;
constexpr int64_t kHeight = 480;
constexpr int64_t kMono8 = 0x0101;

void Set(VNSettings::FeatureType type, const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}

// The simulated CoaXPress grabber, a frame every 2 ms, discovery waits cut
// short, and no service.
void UseSimulatedCoaXPressGrabber() {
    Set(VNSettings::FT_CONF, "DemoDevicePID", kCoaXPressGrabber);
    Set(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 2000);
    Set(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    Set(VNSettings::FT_CONF, "Discovery.PostSpeedResyncTime", 0);
    Set(VNSettings::FT_CONF, "Discovery.SpeedSyncRetryTimeout", 1);
    Set(VNSettings::FT_CONF, "CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
    Set(VNSettings::FT_CONF, "VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    Set(VNSettings::FT_CONF, "VNHWMonitorThread.LoopPeriod", 1);
    Set(VNSettings::FT_DEBUG, "VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    Set(VNSettings::FT_ALPHA, "VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    Set(VNSettings::FT_ALPHA, "VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    Set(VNSettings::FT_ALPHA, "VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
    Set(VNSettings::FT_ALPHA, "VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
}

// The folder of this program, where the build puts the demo camera's
// description.
std::string ProgramFolder() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, length > 0 ? static_cast<size_t>(length) : 0);
    return folder.substr(0, folder.rfind('/') + 1);
}

// What the stream callback saw: one line per frame, and the end.
struct Frames {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::string> lines;
    bool done = false;

    static void Delivered(STREAM_BUFFER_HANDLE buffer, void* context) {
        Frames& frames = *static_cast<Frames*>(context);
        std::lock_guard<std::mutex> guard(frames.lock);
        if (buffer == 0) {
            frames.done = true;
            frames.ended.notify_all();
            return;
        }
        size_t size = 0;
        size_t sizeSize = sizeof size;
        VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_SIZE, &size, &sizeSize, nullptr);
        const auto* bytes = static_cast<const unsigned char*>(
            VNFG_StreamGetPtr(static_cast<STREAM_HANDLE>(buffer >> 32), static_cast<uint32_t>(buffer & 0xFFFF)));
        char line[96];
        std::snprintf(line, sizeof line, "  frame %2zu: buffer %u, %zu bytes, first byte 0x%02X",
                      frames.lines.size() + 1, static_cast<unsigned>(buffer & 0xFFFF), size,
                      bytes != nullptr ? bytes[0] : 0);
        frames.lines.push_back(line);
    }
    bool WaitEnd() {
        std::unique_lock<std::mutex> guard(lock);
        return ended.wait_for(guard, std::chrono::seconds(10), [this] { return done; });
    }
};

int Acquire(CAMHANDLE camera) {
    const std::string xml = ProgramFolder() + "GrabberDemoCxpCamera.xml";
    if (VNFG_CameraOpen2(camera, xml.c_str()) != FGSTATUS_OK) {
        std::printf("camera 0x%X: could not open with %s\n", camera, xml.c_str());
        return 1;
    }
    VNFG_SetCameraValueInt(camera, "Width", kWidth);
    VNFG_SetCameraValueInt(camera, "Height", kHeight);
    VNFG_SetCameraValueInt(camera, "PixelFormat", kMono8);
    STREAM_HANDLE stream = 0;
    size_t payload = 0;
    if (VNFG_StreamCreate(camera, &stream, 0) != FGSTATUS_OK ||
        VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr) != FGSTATUS_OK) {
        std::printf("camera 0x%X: could not create a stream\n", camera);
        return 1;
    }
    std::printf("camera 0x%X open: %lldx%lld Mono8, stream 0x%X, payload %zu bytes\n", camera,
                static_cast<long long>(kWidth), static_cast<long long>(kHeight), stream, payload);
    for (int i = 0; i < kBuffers; ++i) {
        STREAM_BUFFER_HANDLE buffer = 0;
        if (VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer) != FGSTATUS_OK) return 1;
    }
    VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO);
    Frames frames;
    VNFG_StreamBufferCallbackRegister(stream, &Frames::Delivered, &frames);
    if (VNFG_CameraStart(camera, stream, kFrames) != FGSTATUS_OK) {
        std::printf("camera 0x%X: could not start\n", camera);
        return 1;
    }
    const bool ended = frames.WaitEnd();
    {
        std::lock_guard<std::mutex> guard(frames.lock);
        for (const std::string& line : frames.lines) std::printf("%s\n", line.c_str());
        std::printf("camera 0x%X: %zu frames, acquisition %s\n", camera, frames.lines.size(),
                    ended ? "ended by its frame count" : "did not end");
    }
    // The end call comes from the stop that the frame count started, before
    // that stop has released the stream: a stop of our own waits for it (or
    // ends an acquisition that did not end), and the stream can go then.
    VNFG_CameraStop(camera);
    VNFG_StreamDelete(stream);
    VNFG_CameraClose(camera);
    return ended && frames.lines.size() == kFrames ? 0 : 1;
}

}  // namespace

// The settings library keeps the settings of this program's run (those set
// above among them) in its memory: the user's settings files are read but
// left as they were.
extern "C" int VNSettingsProcessOnly() { return 1; }

int main() {
    UseSimulatedCoaXPressGrabber();
    // No service: the library initialises itself with the scan.
    Set(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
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
    CAMHANDLE cameras[16] = {};
    int count = 16;
    const FGSTATUS scanned = VNFG_CameraScan(grabber, cameras, &count);
    std::printf("CoaXPress grabber 0x%08X: %d camera(s) found (scan 0x%X)\n", ids[0], count,
                static_cast<unsigned>(scanned));
    const int result = count > 0 ? Acquire(cameras[0]) : 1;
    VNFG_Close(grabber);
    return result;
}
