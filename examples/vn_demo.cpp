// The main job of scripts/run: shows logging through a per-file logger, a
// text request/reply exchange between two threads over a local endpoint, the
// boards that the hardware layer's scan finds, the cameras behind the first
// board's CoaXPress links, and a few seconds of frames from that board (the
// simulated demo board on a machine without boards).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "CXPConnectionInfo.h"
#include "DMALayouts.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWBoardInfo.h"
#include "VNHWControllerAccess.h"
#include "VNHWDeviceInfo.h"
#include "VNHWDmaStream.h"
#include "VNHWInfo.h"
#include "VNHWInitParameters.h"
#include "VNHWMonitorCalls_CXPLinks.h"
#include "VNHWOpenClose.h"
#include "VNIPC.h"
#include "VNLogger.h"
#include "VNLoggerChannel.h"
#include "VNSettings.h"

// Runs each stage in turn on the main thread and prints its result, with some results also going
// to the log. The ping exchange needs no board; the library is initialised after it, then come the
// scan and the work on board 0. One handle passes from opening through camera discovery and
// acquisition to closing. During acquisition the main thread sleeps while a callback counts frames
// and requeues their buffers, so the stream and the counter must stay in place until the callback
// is unregistered. The exit status reflects the ping exchange alone.
VNLOGGER_BIND_FILE();

namespace {

// Answers "T:Ping:" with "T:ACK:" once, as the service does.
void AnswerOnePing(VNServiceMessenger& messenger) {
    char request[256] = {};
    // At most 255 bytes are taken, and the text is built from the returned length, so it doesn't
    // depend on a terminating zero. With nothing received, no reply is sent.
    int n = messenger.Recv(request, sizeof request - 1, 0);
    if (n <= 0) return;
    std::string text(request, static_cast<std::size_t>(n));
    messenger.Send(text == "T:Ping:" ? "T:ACK:" : "T:NACK:", 0);
}

bool PingExchange() {
    // The process id keeps the endpoint names of two demos running at the same time apart.
    const std::string endpoint = "VNDemo" + std::to_string(getpid());
    VNServiceMessenger service(endpoint.c_str());
    // The thread works on a reference to service, so it must be joined before this function
    // returns and destroys the messenger.
    std::thread server(AnswerOnePing, std::ref(service));

    VNIPC::Requester requester(endpoint, VNIPC::Protocol::REQ);
    std::string reply;
    // The result of the call isn't looked at: reply starts empty, and anything other than the
    // expected text makes the function return false.
    requester.Request("T:Ping:", reply);
    server.join();

    std::printf("request/reply on %s: \"T:Ping:\" -> \"%s\"\n", VNIPC::EndpointAddress(endpoint).c_str(),
                reply.c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "ping exchange on %s answered \"%s\"", endpoint.c_str(), reply.c_str());
    return reply == "T:ACK:";
}

void ListBoards() {
    uint32_t productIds[9] = {};
    uint64_t count = VNHW_Scan(productIds, 9, nullptr, 0);
    std::printf("boards found: %llu\n", static_cast<unsigned long long>(count));
    // The count doubles as the range of board indexes: with a count of 2, boards 0 and 1 are
    // queried. A board whose query fails is left out of the list, and the others keep their index.
    for (uint64_t i = 0; i < count; ++i) {
        VN_DEVICE_INFO info = {};
        info.version = VN_DEVICE_INFO_VERSION;
        if (VNHW_DeviceInfo(static_cast<int>(i), &info) != HW_OK) continue;
        std::printf("  [%llu] 0x%08X %s  bus %u slot %u function %u%s\n", static_cast<unsigned long long>(i),
                    info.devicePid, info.displayName, info.bus, info.slot, info.function,
                    info.isVirtual ? "  (simulated)" : "");
        VNLOG(Poco::Message::PRIO_INFORMATION, "board %llu: product 0x%08X %s", static_cast<unsigned long long>(i),
              info.devicePid, info.displayName);
    }
}

// Counts frames and gives each buffer back to the queue, as an application's
// frame callback does.
struct FrameCounter {
    VNHWHANDLE handle{};
    // Atomic because frames are counted while the acquiring thread sleeps, and that thread reads
    // the total afterwards.
    std::atomic<uint64_t> frames{0};

    static void OnFrame(const DmaCallbackPapams& params) {
        auto& self = *static_cast<FrameCounter*>(params.context);
        // The frame's sequence is the key into the stream's buffers. A frame whose key isn't found
        // is still counted, but nothing is requeued for it.
        auto found = params.stream->buffers.find(params.sequence);
        if (found != params.stream->buffers.end())
            VNHW_DMAStreamFrameToQueue(self.handle, params.stream, found->second);
        self.frames.fetch_add(1, std::memory_order_relaxed);
    }
};

bool AnnounceBuffers(VNHWHANDLE handle, VNHWDMA_STREAM& stream, int count, uint64_t bytes) {
    for (int i = 0; i < count; ++i) {
        // Only the size is given here, the data pointer being null; the announcement carries the
        // library-owned flag to match.
        _BUFFER_DATA_CHUNK chunk{nullptr, bytes};
        VNHW_BufferAnnounceParams params{
            handle,
            &stream,
            std::make_shared<DMALayout_Normal>(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST),
            &chunk,
            1,
            nullptr,
            VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED,
            0};
        uint64_t id = 0;
        // Buffers announced before a failure aren't undone here; the caller frees the stream's
        // buffers on that path.
        if (VNHW_BufferAnnounce(params, &id) != HW_OK) return false;
    }
    // Queueing waits until the whole set is announced, so a failed announcement leaves none of
    // them queued by this function.
    for (auto& entry : stream.buffers) VNHW_DMAStreamFrameToQueue(handle, &stream, entry.second);
    return true;
}

// Runs DMA channel 0 for `seconds` and prints the frame count and rate.
void Acquire(VNHWHANDLE handle, int seconds) {
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    FrameCounter counter;
    counter.handle = handle;
    VNHWSTATUS status = VNHW_DMAStreamAlloc(handle, &stream);
    // The counter's address becomes the callback context, so the registration has to be removed
    // before this function returns.
    if (status == HW_OK) status = VNHW_DMACallbackRegister(handle, &FrameCounter::OnFrame, nullptr, &counter);
    // Four buffers of 65536 bytes each are announced, 262144 bytes in total.
    if (status == HW_OK && !AnnounceBuffers(handle, stream, 4, 64 * 1024)) status = HW_FAILED;
    if (status != HW_OK) {
        std::printf("acquisition: the stream could not be set up: %s (0x%X)\n", VNHWSTATUS_2_String(status),
                    static_cast<unsigned>(status));
        VNHW_DMAFreeBuffer(handle, &stream);
        return;
    }
    auto started = std::chrono::steady_clock::now();
    // The chain stops at the first call that fails, which also skips the sleep. The stop, reset
    // and free calls below run either way, so they also clean up after a partial start.
    bool running = VNHW_DMAStreamStart(handle, &stream) == HW_OK && VNHW_DMAReset(handle, 0) == HW_OK &&
                   VNHW_DMAStart(handle, &stream, 0, 0, 0) == HW_OK && VNHW_DMAStreamFrameFlush(&stream) == HW_OK;
    if (running) std::this_thread::sleep_for(std::chrono::seconds(seconds));
    VNHW_DMAStop(handle, 0);
    VNHW_DMAReset(handle, 0);
    VNHW_DMAStreamStop(handle, &stream);
    // The clock is read after the stream has stopped, so the time includes starting and stopping:
    // 300 frames over 3.1 s would print as 96.8 frames/s.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    VNHW_DMACallbackRegister(handle, nullptr, nullptr, nullptr);
    VNHW_DMAFreeBuffer(handle, &stream);
    uint64_t frames = counter.frames.load();
    std::printf("acquisition on DMA channel 0: %llu frames in %.1f s (%.1f frames/s)\n",
                static_cast<unsigned long long>(frames), elapsed, elapsed > 0 ? frames / elapsed : 0.0);
    VNLOG(Poco::Message::PRIO_INFORMATION, "acquired %llu frames", static_cast<unsigned long long>(frames));
}

// Reads the bootstrap "Standard" register of the camera on link 0 over the
// control channel, then discovers which camera connection sits on which link.
void ShowCameras(VNHWHANDLE handle) {
    uint8_t bytes[4] = {};
    const VNHWSTATUS read =
        VNHW_RemotePortTransfer(handle, 0, 0x0000, bytes, sizeof bytes, 1, 0xFFFFFFFF, DeviceToHost, true, nullptr);
    // The first byte is the most significant: 12 34 56 78 becomes 0x12345678. The array starts as
    // zeros, so a read that fails without writing prints 0 beside its status.
    const uint32_t standard =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    std::printf("camera on link 0: register 0x0000 = 0x%08X (%s)\n", standard, VNHWSTATUS_2_String(read));

    if (VNHW_StartCXPConnectionsMonitor(handle, CXPConnectionsMonitorSettings{0xFF, 0}) != HW_OK) return;
    const VNHWSTATUS waited = VNHW_WaitCXPConnectionsMonitor(handle, 20000);
    const std::vector<CXP_CONNECTION_INFO>* connections = nullptr;
    if (waited == HW_OK && VNHW_GetCXPConnectionsInfo(handle, connections) == HW_OK && connections) {
        std::printf("link discovery: %zu connection(s)\n", connections->size());
        for (const CXP_CONNECTION_INFO& c : *connections)
            std::printf("  host link %u: camera connection %u of the camera on link %u (%s), speed code 0x%X\n",
                        c.hostLink, c.cameraLinkId, c.masterHostLink, c.role == 1 ? "master" : "extension", c.speed);
    } else {
        std::printf("link discovery: %s\n", VNHWSTATUS_2_String(waited));
    }
    // Reached whether or not the wait succeeded, so a monitor that was started is also stopped.
    VNHW_StopCXPConnectionsMonitor(handle);
}

void OpenFirstBoard() {
    VNHWHANDLE handle{};
    VNHWSTATUS status = VNHW_Open(0, &handle, false, 0);
    if (status != HW_OK) {
        std::printf("open board 0: %s (0x%X)\n", VNHWSTATUS_2_String(status), static_cast<unsigned>(status));
        return;
    }
    VNHWINFO info;
    info.softInfo.version = 1;
    // The version field is filled in before the call. A failure here drops only the summary line;
    // cameras and acquisition are still tried.
    if (VNHW_GetInfo(handle, &info) == HW_OK) {
        std::printf("board 0 open: product 0x%08X, firmware %u.%u.%u.%u, PCIe gen %u x%u, capabilities 0x%016llX\n",
                    info.productId, info.newVersionMajor, info.newVersionMinor, info.newVersionThird,
                    info.newVersionFourth, info.pcieLinkSpeed, info.pcieLinkWidth,
                    static_cast<unsigned long long>(info.systemCapabilities));
    }
    ShowCameras(handle);
    Acquire(handle, 3);
    VNHW_Close(handle);
}

}  // namespace

// The settings library keeps the settings of this program's run in its
// memory: the user's settings files are read but left as they were.
extern "C" int VNSettingsProcessOnly() { return 1; }

int main() {
    // The settings read while the libraries loaded are saved together now.
    VNSettings::EndStartupBatch();
    VNLOG(Poco::Message::PRIO_INFORMATION, "demo started");

    bool pingOk = PingExchange();
    VNHW_Initialize(nullptr);
    ListBoards();
    OpenFirstBoard();

    VNLOG(Poco::Message::PRIO_INFORMATION, "demo finished");
    const std::string logFile = VNCurrentLoggerFilePath();
    std::printf("log file: %s\n", logFile.empty() ? "(none: see the message above)" : logFile.c_str());
    return pingOk ? 0 : 1;
}
