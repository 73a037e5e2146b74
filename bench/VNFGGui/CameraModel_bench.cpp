// Frame delivery through the camera model and the heartbeat hand-over, on the
// simulated demo grabber (no service):
//  - StreamCallbackNoCopy: one application-managed frame through the stream
//    callback to a direct listener (throttle check, state, hand-over);
//  - CopyPath/N beside Memcpy/N: the cyclic strategy's copy of an N-byte
//    frame for the GUI thread against a plain memcpy of the same size (the
//    copy is reallocated only when the size changes);
//  - CopyPathFromMemory/N beside MemcpyFromMemory/N: the same with the source
//    not in cache: each frame comes from the next of a ring of source
//    buffers that together are larger than the last-level cache;
//  - HeartbeatHandOver: a heartbeat record from the library's callback to
//    the camera model's heartBeat signal on the GUI thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "CameraModel.h"
#include "GrabberModel.h"
#include "VNFGLib.h"
#include "VNSettings.h"

namespace {

struct BenchGrabber {
    BenchGrabber() {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1, nullptr);
        unsigned count = 0;
        VN_DeviceScan(&count);
        model = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        model->Open(QString());
        bool retain = false;
        model->CamerasScan(retain, false);
        model->OpenCamera(0, QStringLiteral(VNFGGUI_BENCH_BIN_DIR "/GrabberDemoCxpCamera.xml"), QString());
    }
    std::unique_ptr<GrabberModel> model;
};

std::unique_ptr<BenchGrabber>& GrabberSlot() {
    static std::unique_ptr<BenchGrabber> grabber;
    return grabber;
}

BenchGrabber& Grabber() {
    std::unique_ptr<BenchGrabber>& grabber = GrabberSlot();
    if (!grabber) {
        VNFGGuiBench::TakeDemoDevice([] { GrabberSlot().reset(); });
        grabber = std::make_unique<BenchGrabber>();
    }
    return *grabber;
}

struct NullListener final : PictureWindowModel::Listenner {
    virtual ~NullListener() = default;
    void newPictureFrame(const void*) override {}
    void acceptNewFrame(const void* frame) override { benchmark::DoNotOptimize(frame); }
};

void StreamCallbackNoCopy(benchmark::State& state) {
    CameraModel* camera = Grabber().model->GetCamera(0);
    NullListener listener;
    camera->RegisterListenner(&listener);
    std::vector<char> frame(4096);
    StreamBufferCallbackInfo info{};
    info.version = 1;
    info.streamBufferHandle = 1;  // no stream of the library's: the re-queue is refused at once
    info.userContext = camera;
    info.buffer = frame.data();
    for (auto _ : state) CameraModel::StreamBufferCallbackExEntry(&info);
    camera->UnregisterListenner(&listener);
}
BENCHMARK(StreamCallbackNoCopy);

// One frame, taken again and again: after the first copy it is in cache.
class OneFrame {
public:
    explicit OneFrame(size_t size) : m_frame(size, 1) {}
    const char* Next() const { return m_frame.data(); }

private:
    std::vector<char> m_frame;
};

// A ring of frames of the given size that together hold at least twice the
// last-level cache (64 MiB when the system does not tell its size), written
// once so that their pages are present: taken in turn, none is in cache.
class SourceRing {
public:
    explicit SourceRing(size_t size) {
        const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
        const size_t cache = reported > 0 ? static_cast<size_t>(reported) : size_t{64} << 20;
        const size_t count = std::max<size_t>(2 * cache / size + 1, 3);
        m_frames.resize(count);
        for (std::vector<char>& frame : m_frames) frame.assign(size, 1);
    }
    const char* Next() {
        const char* frame = m_frames[m_next].data();
        m_next = (m_next + 1) % m_frames.size();
        return frame;
    }

private:
    std::vector<std::vector<char>> m_frames;
    size_t m_next = 0;
};

// The cyclic strategy's copy of frames from the sources, for a window that
// reads copies; the first copy (which sizes the model's copy) is not timed.
template <class Sources>
void CopyPathFrom(benchmark::State& state) {
    CameraModel* camera = Grabber().model->GetCamera(0);
    QObject receiver;
    QObject::connect(camera, &PictureWindowModel::newPictureFrame, &receiver, [] {}, Qt::DirectConnection);
    const size_t size = static_cast<size_t>(state.range(0));
    Sources sources(size);
    camera->DeliverStreamFrame(sources.Next(), static_cast<uint32_t>(size), 0, 25.0);
    for (auto _ : state) camera->DeliverStreamFrame(sources.Next(), static_cast<uint32_t>(size), 0, 25.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The floor: memcpy of the same frames into one buffer, its pages present.
template <class Sources>
void MemcpyFrom(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    Sources sources(size);
    void* copy = std::malloc(size);
    std::memcpy(copy, sources.Next(), size);
    for (auto _ : state) {
        std::memcpy(copy, sources.Next(), size);
        benchmark::ClobberMemory();
    }
    std::free(copy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void CopyPath(benchmark::State& state) { CopyPathFrom<OneFrame>(state); }
void Memcpy(benchmark::State& state) { MemcpyFrom<OneFrame>(state); }
void CopyPathFromMemory(benchmark::State& state) { CopyPathFrom<SourceRing>(state); }
void MemcpyFromMemory(benchmark::State& state) { MemcpyFrom<SourceRing>(state); }
#define VN_COPY_SIZES ->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond)
BENCHMARK(CopyPath) VN_COPY_SIZES;
BENCHMARK(Memcpy) VN_COPY_SIZES;
BENCHMARK(CopyPathFromMemory) VN_COPY_SIZES;
BENCHMARK(MemcpyFromMemory) VN_COPY_SIZES;
#undef VN_COPY_SIZES

void HeartbeatHandOver(benchmark::State& state) {
    CameraModel* camera = Grabber().model->GetCamera(0);
    int received = 0;
    QObject receiver;
    QObject::connect(camera, &CameraModel::heartBeat, &receiver, [&] { ++received; });
    _VNDEVICE_EVENT event{};
    const uint32_t id = VNDEVICE_EVENT_CXP2_HEARTBEAT;
    const uint32_t handle = camera->GetCameraHandle();
    std::memcpy(&event, &id, 4);
    std::memcpy(reinterpret_cast<char*>(&event) + 4, &handle, 4);
    for (auto _ : state) {
        const int before = received;
        GrabberModel::DeviceEventEntry(Grabber().model.get(), &event);
        while (received == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(HeartbeatHandOver)->Unit(benchmark::kMicrosecond);

}  // namespace
