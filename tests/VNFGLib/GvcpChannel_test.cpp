// The GVCP channel of the 10GigE device against a scripted camera on the
// loopback network: command choice and chunking, request ids, pending
// acknowledges, camera errors, and acknowledges from other senders or for
// earlier requests.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "LinkDeviceTestSupport.h"
#include "VNTestWait.h"
#include "cameras/CameraDetection.h"
#include "device/GigE_Device.h"
#include "device/GvcpMessage.h"
#include "records/FG_HANDLE_INFO.h"

namespace GvcpChannel_test {
namespace {

using namespace FGLibTest;

// A GVCP camera of this process alone: it answers discovery, register and
// memory reads (memory reads with the low address byte repeated), register
// and memory writes, and records each command it got. It can be told to lie
// in its acknowledges or to answer only with pending acknowledges.
class ScriptedCamera {
public:
    struct Command {
        uint16_t code;
        uint16_t id;
        uint32_t count;  // bytes asked for by a memory read, or carried by a memory write
    };
    // How the next answer goes out.
    std::atomic<uint16_t> status{0};
    std::atomic<bool> pendingFirst{false};
    std::atomic<bool> foreignFirst{false};
    std::atomic<bool> staleFirst{false};
    // Memory acknowledges claim this many bytes more than they should.
    std::atomic<uint32_t> extraBytes{0};
    // Memory-read acknowledges name an address this much above the asked one.
    std::atomic<uint32_t> addressShift{0};
    // The next command gets only this many pending acknowledges, one every
    // kStormGapMs, each announcing kStormPendingMs; `storming` while they go out.
    static constexpr uint32_t kStormGapMs = 20;
    static constexpr uint16_t kStormPendingMs = 300;
    std::atomic<uint32_t> pendingStorm{0};
    std::atomic<bool> storming{false};
    // The next command gets this many pending acknowledges, one every
    // kSpacedGapMs, each announcing kSpacedPendingMs, and then its answer;
    // `storming` while they go out.
    static constexpr uint32_t kSpacedGapMs = 150;
    static constexpr uint16_t kSpacedPendingMs = 5000;
    std::atomic<uint32_t> spacedPendings{0};
    // The next answer follows this many event-data packets, event ids 0x100 onwards.
    std::atomic<uint32_t> eventsFirst{0};
    // While not 0, every command gets a pending acknowledge announcing
    // kSpacedPendingMs at once, and its answer this many milliseconds later.
    std::atomic<uint32_t> lateAnswerMs{0};

    ScriptedCamera() {
        ip = 0x7F000000u | ((static_cast<uint32_t>(getpid()) << 2) & 0xFFFFFCu) | 1u;
        m_socket = Bind(ip, GVCP::kCameraPort);
        m_foreign = Bind(ip, 0);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedCamera() {
        m_stop = true;
        m_thread.join();
        close(m_socket);
        close(m_foreign);
    }
    std::vector<Command> Commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    void ClearCommands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.clear();
    }

    uint32_t ip;

private:
    static int Bind(uint32_t address, uint16_t port) {
        const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        local.sin_port = htons(port);
        EXPECT_EQ(0, bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local)) << errno;
        const timeval limit{0, 20000};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return sock;
    }

    static std::vector<uint8_t> Ack(uint16_t status, uint16_t answer, uint16_t id,
                                    const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> packet = {static_cast<uint8_t>(status >> 8),
                                       static_cast<uint8_t>(status),
                                       static_cast<uint8_t>(answer >> 8),
                                       static_cast<uint8_t>(answer),
                                       static_cast<uint8_t>(payload.size() >> 8),
                                       static_cast<uint8_t>(payload.size()),
                                       static_cast<uint8_t>(id >> 8),
                                       static_cast<uint8_t>(id)};
        packet.insert(packet.end(), payload.begin(), payload.end());
        return packet;
    }

    void Serve() {
        while (!m_stop) {
            uint8_t packet[1500];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t received =
                recvfrom(m_socket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (received < 8) continue;
            const uint16_t code = GVCP::ReadBig16(packet + 2);
            const uint16_t id = GVCP::ReadBig16(packet + 6);
            const uint32_t address = received >= 12 ? GVCP::ReadBig32(packet + 8) : 0;
            const uint32_t count = code == GVCP::READMEM_CMD    ? GVCP::ReadBig16(packet + 14)
                                   : code == GVCP::WRITEMEM_CMD ? static_cast<uint32_t>(received - 12)
                                                                : 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back({code, id, count});
            }
            std::vector<uint8_t> payload;
            uint16_t answer = static_cast<uint16_t>(code + 1);
            if (code == GVCP::DISCOVERY_CMD) {
                payload.assign(GVCP::kDiscoveryAckLength, 0);
                for (int i = 0; i < 4; ++i) {
                    payload[36 + i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
                    payload[52 + i] = static_cast<uint8_t>(0xFF000000u >> (24 - 8 * i));
                }
            } else if (code == GVCP::READREG_CMD) {
                payload = {0, 0, 0x12, 0x34};
            } else if (code == GVCP::READMEM_CMD) {
                const uint32_t named = address + addressShift.load();
                payload = {static_cast<uint8_t>(named >> 24), static_cast<uint8_t>(named >> 16),
                           static_cast<uint8_t>(named >> 8), static_cast<uint8_t>(named)};
                payload.insert(payload.end(), count + extraBytes.load(), static_cast<uint8_t>(address));
            } else if (code == GVCP::WRITEREG_CMD) {
                payload = {0, 0, 0, 1};
            } else if (code == GVCP::WRITEMEM_CMD) {
                const uint32_t claimed = count + extraBytes.load();
                payload = {0, 0, static_cast<uint8_t>(claimed >> 8), static_cast<uint8_t>(claimed)};
            } else {
                continue;
            }
            const uint16_t ackStatus = code == GVCP::DISCOVERY_CMD ? 0 : status.load();
            if (ackStatus != 0) payload.clear();
            auto send = [&](int sock, const std::vector<uint8_t>& bytes) {
                sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
            };
            if (code != GVCP::DISCOVERY_CMD) {
                if (const uint32_t storm = pendingStorm.exchange(0)) {
                    storming = true;
                    for (uint32_t n = 0; n < storm && !m_stop; ++n) {
                        send(m_socket, Ack(0, GVCP::PENDING_ACK, id,
                                           {0, 0, static_cast<uint8_t>(kStormPendingMs >> 8),
                                            static_cast<uint8_t>(kStormPendingMs)}));
                        std::this_thread::sleep_for(std::chrono::milliseconds(kStormGapMs));
                    }
                    storming = false;
                    continue;
                }
                if (const uint32_t spaced = spacedPendings.exchange(0)) {
                    storming = true;
                    for (uint32_t n = 0; n < spaced && !m_stop; ++n) {
                        send(m_socket, Ack(0, GVCP::PENDING_ACK, id,
                                           {0, 0, static_cast<uint8_t>(kSpacedPendingMs >> 8),
                                            static_cast<uint8_t>(kSpacedPendingMs)}));
                        std::this_thread::sleep_for(std::chrono::milliseconds(kSpacedGapMs));
                    }
                    storming = false;
                }
                for (uint32_t n = 0, events = eventsFirst.exchange(0); n < events; ++n) {
                    std::vector<uint8_t> event(GVCP::kEventHeaderLength, 0);
                    event[1] = 1;  // one byte of data
                    event[2] = 0x01;
                    event[3] = static_cast<uint8_t>(n);
                    event.push_back(static_cast<uint8_t>(n));
                    send(m_socket, Ack(0x4200, GVCP::EVENTDATA_CMD, static_cast<uint16_t>(0x1000 + n), event));
                }
                if (foreignFirst.exchange(false))
                    send(m_foreign, Ack(0, answer, id, std::vector<uint8_t>(payload.size(), 0xEE)));
                if (staleFirst.exchange(false))
                    send(m_socket,
                         Ack(0, answer, static_cast<uint16_t>(id - 2), std::vector<uint8_t>(payload.size(), 0xEE)));
                if (pendingFirst.exchange(false)) {
                    send(m_socket, Ack(0, GVCP::PENDING_ACK, id, {0, 0, 0x03, 0xE8}));
                    // The camera takes longer than the host's own time-out for the real answer.
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                }
                if (const uint32_t late = lateAnswerMs.load()) {
                    send(m_socket, Ack(0, GVCP::PENDING_ACK, id,
                                       {0, 0, static_cast<uint8_t>(kSpacedPendingMs >> 8),
                                        static_cast<uint8_t>(kSpacedPendingMs)}));
                    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(late);
                    while (!m_stop && std::chrono::steady_clock::now() < due)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            send(m_socket, Ack(ackStatus, answer, id, payload));
        }
    }

    int m_socket = -1;
    int m_foreign = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Command> m_commands;
    std::thread m_thread;
};

class GvcpChannelTest : public LinkBoardFixture {
protected:
    // The host's own wait for an answer, milliseconds: generous, so that a
    // late answer on a loaded machine never turns into a time-out and a
    // resend. A test of what happens past the time-out takes a short one.
    virtual uint32_t CommandTimeoutMs() const { return 5000; }

    void SetUp() override {
        OpenBoard(0xFACE0222);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", camera.ip);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.LinkSynchronizationTimeoutTotal", 50);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.CommandTimeout", CommandTimeoutMs());
        device.reset(new GigE_Device);
        ASSERT_EQ(0u, device->Init(0, handle, 0));
        // The discovery window is short, to keep the set-up short; a loaded
        // machine's late acknowledge is taken by the next discovery.
        ASSERT_TRUE(DiscoverUntilFound(*device, 0x1, 1)) << "the scripted camera was never discovered";
        ASSERT_EQ(1u, device->GetCXPConnectionsInfo()->size());
        camera.ClearCommands();
    }
    void TearDown() override {
        // The board goes before the device: its hardware-message callback stays registered.
        device->Close();
        CloseBoard();
        device.reset();
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.GvcpDestinationIP-Overwrite", 0xFFFFFFFF);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.LinkSynchronizationTimeoutTotal", 1000);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "GigE.CommandTimeout", 400);
    }
    uint32_t Read(uint64_t address, void* buffer, uint64_t size) {
        return device->RemotePortRead(0, address, buffer, size, true, 0xFFFFFFFF, 0xFFFFFFFF);
    }

    ScriptedCamera camera;
    std::unique_ptr<GigE_Device> device;
};

TEST_F(GvcpChannelTest, ReadsChooseTheCommandAndChunkInRequestOrder) {
    uint32_t value = 0;
    ASSERT_EQ(0u, Read(0x934, &value, 4));
    EXPECT_EQ(0x34120000u, value) << "the register as it travels, big-endian";
    std::vector<uint8_t> block(1000);
    ASSERT_EQ(0u, Read(0x1000, block.data(), block.size()));
    EXPECT_EQ(0x00, block[0]);
    EXPECT_EQ(0x00, block[511]) << "the first chunk starts at 0x1000";
    EXPECT_EQ(0x00, block[512]) << "the second at 0x1200";
    std::vector<uint8_t> odd(510);
    ASSERT_EQ(0u, Read(0x2010, odd.data(), odd.size()));
    EXPECT_EQ(0x10, odd[509]);

    const std::vector<ScriptedCamera::Command> commands = camera.Commands();
    ASSERT_EQ(4u, commands.size());
    EXPECT_EQ(GVCP::READREG_CMD, commands[0].code);
    EXPECT_EQ(GVCP::READMEM_CMD, commands[1].code);
    EXPECT_EQ(512u, commands[1].count);
    EXPECT_EQ(488u, commands[2].count);
    EXPECT_EQ(512u, commands[3].count) << "a read of 510 bytes asks for whole words";
    for (size_t n = 1; n < commands.size(); ++n) {
        EXPECT_EQ(1u, commands[n].id % 2u);
        EXPECT_EQ(static_cast<uint16_t>(commands[n - 1].id + 2), commands[n].id);
    }
}

TEST_F(GvcpChannelTest, CameraStatusBecomesTheResult) {
    camera.status = 0x8006;
    uint32_t value = 0;
    EXPECT_EQ(0x83004006u, Read(0x934, &value, 4));
    EXPECT_EQ(1u, camera.Commands().size()) << "no resend after an error answer";
}

// The camera answers after the host's own time-out (see ScriptedCamera).
class GvcpChannelShortTimeoutTest : public GvcpChannelTest {
protected:
    uint32_t CommandTimeoutMs() const override { return 200; }
};

TEST_F(GvcpChannelShortTimeoutTest, PendingAcknowledgeExtendsTheWaitWithoutResend) {
    camera.pendingFirst = true;
    uint32_t value = 0;
    ASSERT_EQ(0u, Read(0x934, &value, 4));
    EXPECT_EQ(0x34120000u, value);
    EXPECT_EQ(1u, camera.Commands().size());
}

// A camera that keeps answering "pending" cannot hold a transfer open: only
// the first few pending acknowledges of a chunk extend its wait, and the
// transfer fails while the camera still sends them.
TEST_F(GvcpChannelShortTimeoutTest, EndlessPendingAcknowledgesEndInFailure) {
    camera.pendingStorm = 300;  // six seconds of pending acknowledges
    uint32_t value = 0;
    EXPECT_EQ(0x80000000u, Read(0x934, &value, 4));
    EXPECT_TRUE(camera.storming) << "the transfer waited for the camera to stop";
    EXPECT_GT(device->StatisticsOf(0).TransferAckPending, 8u);
}

// A short time-out of the channel, which sets the ceiling of a chunk's wait
// on pending acknowledges.
class GvcpChannelTinyTimeoutTest : public GvcpChannelTest {
protected:
    uint32_t CommandTimeoutMs() const override { return 50; }
};

// A camera that spaces its pending acknowledges, each announcing seconds,
// would hold the read until it answers (three seconds here, minutes for a
// camera that goes on). The chunk's wait stops at the ceiling that the
// channel's time-out sets: the read fails while the camera still sends them.
TEST_F(GvcpChannelTinyTimeoutTest, SpacedPendingAcknowledgesCannotHoldAChunkPastItsCeiling) {
    camera.spacedPendings = 20;
    uint32_t value = 0;
    EXPECT_EQ(0x80000000u, Read(0x934, &value, 4));
    EXPECT_TRUE(camera.storming) << "the read waited for the camera's answer";
}

// A camera that answers every chunk of a long read just before the ceiling,
// each after a pending acknowledge: the ceiling holds for the whole read, so
// the read fails in its second chunk instead of taking that time per chunk.
TEST_F(GvcpChannelTinyTimeoutTest, PendingAcknowledgesExtendAWholeTransferUpToOneCeiling) {
    camera.lateAnswerMs = 600;  // within the 800 ms ceiling of a 50 ms channel wait
    std::vector<uint8_t> block(2000);  // four chunks
    EXPECT_EQ(0x80000000u, Read(0x6000, block.data(), block.size()));
    camera.lateAnswerMs = 0;
    std::vector<uint32_t> chunks;
    for (const ScriptedCamera::Command& command : camera.Commands())
        if (chunks.empty() || chunks.back() != command.id) chunks.push_back(command.id);
    EXPECT_EQ(2u, chunks.size()) << "the first chunk answered, the second failed at the ceiling";
}

TEST_F(GvcpChannelTest, WritesTravelInChunksThatTheCameraAcknowledges) {
    std::vector<uint8_t> block(600, 0x5A);
    ASSERT_EQ(0u, device->RemotePortWrite(0, 0x4000, block.data(), block.size(), true, 0xFFFFFFFF, 0xFFFFFFFF));
    const std::vector<ScriptedCamera::Command> commands = camera.Commands();
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ(GVCP::WRITEMEM_CMD, commands[0].code);
    EXPECT_EQ(512u, commands[0].count);
    EXPECT_EQ(88u, commands[1].count);
}

// An acknowledge that claims more than its command carried or asked for,
// or data from another address, fails the transfer: nothing of it is taken
// for the bytes that follow.
TEST_F(GvcpChannelTest, AcknowledgesThatDoNotFitTheirCommandFailTheTransfer) {
    struct Case {
        const char* what;
        bool write;
        uint32_t size;
        uint32_t extraBytes;
        uint32_t addressShift;
    };
    const Case cases[] = {
        {"a write acknowledged beyond its chunk", true, 600, 88, 0},
        {"a write of one chunk acknowledged beyond it", true, 100, 4, 0},
        {"a read answered with more data than asked", false, 1000, 88, 0},
        {"a read answered from another address", false, 8, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.ClearCommands();
        camera.extraBytes = c.extraBytes;
        camera.addressShift = c.addressShift;
        std::vector<uint8_t> block(c.size, 0x11);
        const uint32_t result =
            c.write ? device->RemotePortWrite(0, 0x5000, block.data(), block.size(), true, 0xFFFFFFFF, 0xFFFFFFFF)
                    : Read(0x5000, block.data(), block.size());
        EXPECT_EQ(0x83004000u, result);
        EXPECT_EQ(1u, camera.Commands().size()) << "the transfer ends at the acknowledge";
    }
}

TEST_F(GvcpChannelTest, AcknowledgesOfOtherSendersAndEarlierRequestsAreDropped) {
    camera.foreignFirst = true;
    camera.staleFirst = true;
    const uint32_t timeoutsBefore = device->StatisticsOf(0).TransferAckTimeout;
    std::vector<uint8_t> block(8);
    ASSERT_EQ(0u, Read(0x3040, block.data(), block.size()));
    EXPECT_EQ(std::vector<uint8_t>(8, 0x40), block) << "only the camera's answer to this request counts";
    EXPECT_EQ(1u, camera.Commands().size());
    EXPECT_EQ(timeoutsBefore, device->StatisticsOf(0).TransferAckTimeout);
}

// Event data that arrives while a transfer waits for its answer reaches the
// channel's callback on the message thread, in order, and the transfer takes
// its answer without a resend or a time-out.
TEST_F(GvcpChannelTest, EventsBeforeTheAnswerReachTheCallbackOnTheMessageThreadInOrder) {
    EventIdSink sink;
    ASSERT_EQ(0u, device->RegisterEventCallback(0, &EventIdSink::OnEvent, &sink));
    constexpr uint32_t kEvents = 3;
    camera.eventsFirst = kEvents;
    uint32_t value = 0;
    ASSERT_EQ(0u, Read(0x934, &value, 4));
    EXPECT_EQ(0x34120000u, value);
    ASSERT_TRUE(VNTest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(sink.mutex);
        return sink.ids.size() == kEvents;
    }));
    device->RegisterEventCallback(0, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ((std::vector<uint16_t>{0x100, 0x101, 0x102}), sink.ids);
    for (const std::thread::id& thread : sink.threads) EXPECT_NE(std::this_thread::get_id(), thread);
    EXPECT_EQ(1u, camera.Commands().size()) << "no resend";
    EXPECT_EQ(0u, device->StatisticsOf(0).TransferAckTimeout);
}

// Event data longer than one message holds is refused and nothing is sent.
TEST_F(GvcpChannelTest, EventDataThatNoMessageHoldsIsRefused) {
    const std::vector<uint8_t> data(1000, 0x5A);
    EXPECT_EQ(0x80000000u, device->SendEvent(0x123, 0, data.data(), data.size()));
    EXPECT_EQ(0u, device->SendEvent(0x123, 0, data.data(), 100));
    ASSERT_TRUE(VNTest::WaitUntil([&] { return !camera.Commands().empty(); }));
    const std::vector<ScriptedCamera::Command> commands = camera.Commands();
    ASSERT_EQ(1u, commands.size()) << "the long one never left";
    EXPECT_EQ(GVCP::EVENTDATA_CMD, commands[0].code);
}

// Link discovery copies the device's connections into the link records.
TEST_F(GvcpChannelTest, LinkDiscoveryRecordsTheCameraOfEachLink) {
    FG_HANDLE_INFO& record = grabber->record();
    record.device.reset(device.release());
    const LINK_INFO& link = record.links[0];
    // Each call runs one discovery window; a late acknowledge waits for the next.
    EXPECT_TRUE(VNTest::WaitUntil([&] {
        return resetLinkConnection_GigE(0x10000, 0x1) == FGSTATUS_OK && link.state == LINK_STATE_MASTER;
    }));
    EXPECT_EQ(LINK_STATE_MASTER, link.state);
    EXPECT_EQ(0x1u, link.linkMask);
    EXPECT_EQ(0x1u, link.connections[0]);
    EXPECT_EQ(LINK_STATE_UNKNOWN, record.links[1].state);
    EXPECT_TRUE(VNTest::WaitUntil([] { return synchronizeLinkSpeed_GigE(0x10000, 0, 0x48) == FGSTATUS_OK; }));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, synchronizeLinkSpeed_GigE(0x20000, 0, 0x48));
    device.reset(static_cast<GigE_Device*>(record.device.release()));
}

}  // namespace
}  // namespace GvcpChannel_test
