// The 10GigE device's GVCP channel over the simulated board's loopback
// bridge: a 4-byte register read against an in-process camera (target: under
// 50 us per transfer, beside BM_CompletionSignalRoundTrip of the same run),
// and the fake GigE Vision camera's XML read from its memory beside
// `arv-tool-0.8 -a 127.0.0.1 genicam` reading it (target: within 2x of the
// peer tool), and a 4-byte register read of the fake camera beside the peer
// library's arv_device_read_register of the same register (target: within
// 1.1x; run both interleaved, --benchmark_enable_random_interleaving=true).
// The peer benchmarks start arv-fake-gv-camera-0.8 on 127.0.0.1 and skip when
// aravis-tools is not installed. Every read's status is checked: timing
// starts once the repetition's camera has answered, and a read that fails
// skips the repetition, and the later ones, instead of being timed.

#include <arv.h>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "SharedBoardTestSupport.h"
#include "VNHWDmaStream.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "device/GigE_Device.h"
#include "device/GvcpMessage.h"
#include "parameters/XmlSources.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

extern char** environ;

namespace {

constexpr uint32_t kGigEProduct = 0xFACE0222;
constexpr uint32_t kLoopbackCamera = 0x7F000001;
constexpr uint64_t kFirstUrlRegister = 0x200;

// How long a repetition's camera has to answer before the repetition is
// skipped: it starts with the repetition, on a machine that may be loaded.
constexpr std::chrono::seconds kCameraAnswerLimit{10};

void SetConf(const char* key, uint32_t value) { SharedBoardTest::SetU32(key, value); }

// One benchmark's repetitions in this process. A repetition that fails skips
// from inside its loop, and the repetitions after it skip as well: the
// statistics over repetitions (benchmark 1.7) abort when a repetition that
// skipped before its loop reports no iterations where the others report
// theirs, and crash when the first repetition failed, as a failed
// repetition's report carries none of the statistics' settings.
class Repetitions {
public:
    // True when an earlier repetition failed; this one is then skipped.
    bool SkipAfterFailure(benchmark::State& state) {
        if (m_failed) Skip(state, "an earlier repetition failed");
        return m_failed;
    }
    // Before the loop: skips this repetition and the later ones.
    void Skip(benchmark::State& state, const char* why) {
        FailInLoop(state, why);
        for (auto _ : state) benchmark::DoNotOptimize(_);
    }
    // Inside the loop, which the caller then leaves: the same.
    void FailInLoop(benchmark::State& state, const char* why) {
        m_failed = true;
        state.SkipWithError(why);
    }

private:
    bool m_failed = false;
};

// Calls `read` (true when it was answered) until it is answered or the
// limit has passed; each read waits for its answer itself.
template <class Read>
bool AnswersWithin(Read read, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!read())
        if (std::chrono::steady_clock::now() >= deadline) return false;
    return true;
}

// Times `read` (true when it was answered) once the camera has answered one;
// a read that fails skips the repetition instead of being timed.
template <class Read>
void TimeReads(benchmark::State& state, Repetitions& repetitions, Read read) {
    if (!AnswersWithin(read, kCameraAnswerLimit))
        return repetitions.Skip(state, "the camera did not answer a read before timing");
    for (auto _ : state) {
        if (!read()) {
            repetitions.FailInLoop(state, "a read failed");
            break;
        }
    }
}

// A GVCP camera in this process on an address of its own: it answers
// discovery and register reads, and nothing else.
class InProcessCamera {
public:
    InProcessCamera() : ip(0x7F000000u | ((static_cast<uint32_t>(getpid()) << 2) & 0xFFFFFCu) | 2u) {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(ip);
        local.sin_port = htons(GVCP::kCameraPort);
        ready = bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        const timeval limit{0, 20000};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (ready) m_thread = std::thread([this] { Serve(); });
    }
    ~InProcessCamera() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        close(m_socket);
    }

    const uint32_t ip;
    bool ready = false;

private:
    void Serve() {
        while (!m_stop) {
            uint8_t packet[1500];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t received =
                recvfrom(m_socket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (received < 8) continue;
            const uint16_t code = GVCP::ReadBig16(packet + 2);
            std::vector<uint8_t> payload;
            if (code == GVCP::DISCOVERY_CMD) {
                payload.assign(GVCP::kDiscoveryAckLength, 0);
                for (int i = 0; i < 4; ++i) {
                    payload[36 + i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
                    payload[52 + i] = static_cast<uint8_t>(0xFF000000u >> (24 - 8 * i));
                }
            } else if (code == GVCP::READREG_CMD || code == GVCP::WRITEREG_CMD) {
                payload = {0, 0, 0, 1};
            } else {
                continue;
            }
            const uint16_t answer = static_cast<uint16_t>(code + 1);
            std::vector<uint8_t> ack = {0,
                                        0,
                                        static_cast<uint8_t>(answer >> 8),
                                        static_cast<uint8_t>(answer),
                                        static_cast<uint8_t>(payload.size() >> 8),
                                        static_cast<uint8_t>(payload.size()),
                                        packet[6],
                                        packet[7]};
            ack.insert(ack.end(), payload.begin(), payload.end());
            sendto(m_socket, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
        }
    }

    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The simulated 10GigE board in slot 0 with the device on grabber record 0,
// its channel 0 discovered at `cameraIp`.
class GigESetup {
public:
    explicit GigESetup(uint32_t cameraIp) {
        SharedBoardTest::SetText("VNServiceIpcAddress", "VNGvcpBench" + std::to_string(getpid()));
        SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
        SetConf("GigE.GvcpDestinationIP-Overwrite", cameraIp);
        SetConf("GigE.LinkSynchronizationTimeoutTotal", 300);
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[0];
        entry.Reset();
        entry.DevicePid = kGigEProduct;
        entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
        entry.cardInfo.nodeIndex = 0;
        ready = VNHW_Open(0, &handle, false, 0) == HW_OK &&
                VNHW_DMACallbackRegister(handle, nullptr, nullptr, nullptr) == HW_OK;
        FG_HANDLE_PTRS[0].reset(new FG_HANDLE_INFO);
        ready = ready && device.Init(0, handle, 0) == 0 &&
                AnswersWithin([this] { return Discovered(); }, kCameraAnswerLimit);
    }
    ~GigESetup() {
        // The board goes before the device: its hardware-message callback stays registered.
        device.Close();
        VNHW_Close(handle);
        VNHW_DEVICES_INFO[0].Reset();
        FG_HANDLE_PTRS[0].reset();
        SetConf("GigE.GvcpDestinationIP-Overwrite", 0xFFFFFFFF);
    }

    // A read of the camera's memory; true when it was answered.
    bool Read(uint64_t address, void* data, uint64_t size) {
        return device.RemotePortRead(0, address, data, size, true, 0xFFFFFFFF, 0xFFFFFFFF) == 0;
    }

    VNHWHANDLE handle{0};
    GigE_Device device;
    bool ready = false;

private:
    // One discovery window (the configured 300 ms); true when the camera answered in it.
    bool Discovered() {
        return device.StartConnectionsDiscovery(0x1) == 0 && device.GetCXPConnectionsInfo()->size() == 1;
    }
};

void BM_GvcpRead4Bytes(benchmark::State& state) {
    static Repetitions repetitions;
    if (repetitions.SkipAfterFailure(state)) return;
    InProcessCamera camera;
    GigESetup setup(camera.ip);
    if (!camera.ready || !setup.ready)
        return repetitions.Skip(state, "the in-process camera or the simulated board did not come up");
    uint32_t value = 0;
    TimeReads(state, repetitions, [&] { return setup.Read(0x934, &value, 4); });
}
BENCHMARK(BM_GvcpRead4Bytes)->Unit(benchmark::kMicrosecond);

// Runs a program to its end; its exit status, -1 when it could not start.
int Run(const std::vector<const char*>& arguments) {
    std::vector<char*> argv;
    for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How long the fake camera waits for another process to leave 127.0.0.1's
// GVCP port (other programs' tests start fake cameras there too).
constexpr std::chrono::seconds kPortWaitLimit{30};

// True when no process holds the GVCP port on 127.0.0.1: a camera of
// another process there would answer in place of the one started here.
bool LoopbackCameraPortFree() {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kLoopbackCamera);
    local.sin_port = htons(GVCP::kCameraPort);
    const bool free = probe >= 0 && bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    if (probe >= 0) close(probe);
    return free;
}

// The fake GigE Vision camera of aravis-tools on 127.0.0.1, ended by its
// process id.
class FakeCamera {
public:
    FakeCamera() {
        const auto portWait = std::chrono::steady_clock::now() + kPortWaitLimit;
        while (!LoopbackCameraPortFree()) {
            if (std::chrono::steady_clock::now() >= portWait) {
                failure = "another process holds 127.0.0.1's GVCP port";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const char* argv[] = {"timeout", "300", "arv-fake-gv-camera-0.8", "-i", "127.0.0.1", nullptr};
        if (posix_spawnp(&m_pid, "timeout", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        // Up when the peer tool can read its register.
        for (int tries = 0; m_pid > 0 && tries < 50 && !ready; ++tries) {
            ready = Run({"arv-tool-0.8", "-a", "127.0.0.1", "control", "Width"}) == 0;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~FakeCamera() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    bool ready = false;
    const char* failure = "arv-fake-gv-camera-0.8 did not come up";

private:
    pid_t m_pid = -1;
};

void BM_FakeCameraXmlReadByDevice(benchmark::State& state) {
    static Repetitions repetitions;
    if (repetitions.SkipAfterFailure(state)) return;
    FakeCamera camera;
    if (!camera.ready) return repetitions.Skip(state, camera.failure);
    GigESetup setup(kLoopbackCamera);
    if (!setup.ready) return repetitions.Skip(state, "the simulated board did not come up");
    char url[kXmlUrlCapacity] = {};
    XmlLocation location;
    const auto readUrl = [&] { return setup.Read(kFirstUrlRegister, url, sizeof url - 1); };
    if (!AnswersWithin(readUrl, kCameraAnswerLimit) || ParseXmlUrl(url, location) != FGSTATUS_OK)
        return repetitions.Skip(state, "the camera's XML location was not read");
    std::vector<char> xml(location.size);
    TimeReads(state, repetitions, [&] { return setup.Read(location.address, xml.data(), xml.size()); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_FakeCameraXmlReadByDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer tool's whole run: it connects, reads the XML and prints it.
void BM_FakeCameraXmlReadByPeerTool(benchmark::State& state) {
    static Repetitions repetitions;
    if (repetitions.SkipAfterFailure(state)) return;
    FakeCamera camera;
    if (!camera.ready) return repetitions.Skip(state, camera.failure);
    TimeReads(state, repetitions, [] {
        return Run({"sh", "-c", "arv-tool-0.8 -a 127.0.0.1 genicam > /dev/null"}) == 0;
    });
}
BENCHMARK(BM_FakeCameraXmlReadByPeerTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fake camera's register at this address (its bootstrap "Version").
constexpr uint32_t kFakeCameraRegister = 0x0;

void BM_FakeCameraRegisterReadByDevice(benchmark::State& state) {
    static Repetitions repetitions;
    if (repetitions.SkipAfterFailure(state)) return;
    FakeCamera camera;
    if (!camera.ready) return repetitions.Skip(state, camera.failure);
    GigESetup setup(kLoopbackCamera);
    if (!setup.ready) return repetitions.Skip(state, "the simulated board did not come up");
    uint32_t value = 0;
    TimeReads(state, repetitions, [&] { return setup.Read(kFakeCameraRegister, &value, 4); });
}
BENCHMARK(BM_FakeCameraRegisterReadByDevice)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer library's read of the same register over its own connection.
void BM_FakeCameraRegisterReadByPeerLibrary(benchmark::State& state) {
    static Repetitions repetitions;
    if (repetitions.SkipAfterFailure(state)) return;
    FakeCamera camera;
    if (!camera.ready) return repetitions.Skip(state, camera.failure);
    GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
    GError* error = nullptr;
    ArvDevice* device = arv_gv_device_new(loopback, loopback, &error);
    g_object_unref(loopback);
    if (device == nullptr) {
        if (error != nullptr) g_error_free(error);
        return repetitions.Skip(state, "the peer library did not connect");
    }
    guint32 value = 0;
    const auto read = [&] {
        GError* failure = nullptr;
        const bool answered = arv_device_read_register(device, kFakeCameraRegister, &value, &failure);
        if (failure != nullptr) g_error_free(failure);
        return answered;
    };
    TimeReads(state, repetitions, read);
    g_object_unref(device);
}
BENCHMARK(BM_FakeCameraRegisterReadByPeerLibrary)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
