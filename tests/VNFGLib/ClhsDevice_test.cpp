// The Camera Link HS grabber device against the simulated board: GenCP
// messages as the channel FIFOs carry them, chunked transfers with pending
// acknowledges, resends and camera errors, camera events and commands, and
// malformed answers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "LinkDeviceTestSupport.h"
#include "VNTestWait.h"
#include "clhs/SimClhsBoard.h"
#include "clhs/SimGenCPMessage.h"
#include "device/CLHS_Device.h"
#include "device/DeviceFactory.h"
#include "device/GenCPMessage.h"

namespace ClhsDevice_test {
namespace {

using namespace FGLibTest;

constexpr uint32_t kClhsProduct = 0xFACE0221;
constexpr uint64_t kUserMemory = 0x31000;

std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST(GenCPMessage, ImagesFollowTheTableOfMessages) {
    struct Case {
        uint16_t id;
        uint32_t size;
        bool withData;
        size_t words;
        uint32_t clamped;
        uint16_t length;
    };
    const Case cases[] = {
        {GenCP::READMEM_CMD, 4, false, 7, 4, 12},      {GenCP::WRITEMEM_CMD, 6, true, 8, 6, 14},
        {GenCP::READMEM_CMD, 3000, false, 7, 988, 12}, {GenCP::WRITEMEM_CMD, 3000, true, 6 + 248, 992, 1000},
        {GenCP::EVENT_CMD, 5, true, 9, 5, 17},         {GenCP::PENDING_ACK, 0, false, 5, 0, 4},
    };
    const std::vector<uint8_t> data(3000, 0xA5);
    for (const Case& c : cases) {
        GenCP::Image image;
        uint32_t size = c.size;
        ASSERT_TRUE(GenCP::Build(c.id, 7, false, 0x1234, c.withData ? data.data() : nullptr, size, 0, 0x55, image));
        EXPECT_EQ(c.words, image.words.size()) << std::hex << c.id;
        EXPECT_EQ(c.clamped, size) << std::hex << c.id;
        const std::vector<uint8_t> bytes = BytesOf(image.words);
        EXPECT_EQ(GenCP::kFramingWord0, image.words[0]);
        EXPECT_EQ(GenCP::kFramingWord1, image.words[1]);
        const GenCP::Header header = GenCP::DecodeHeader(bytes.data());
        EXPECT_EQ(c.id, header.id);
        EXPECT_EQ(c.length, header.length) << std::hex << c.id;
        EXPECT_EQ(7, header.requestId);
    }
    GenCP::Image image;
    uint32_t size = 4;
    ASSERT_TRUE(GenCP::Build(GenCP::READMEM_CMD, 1, true, 0x10004, nullptr, size, 0, 0, image));
    const std::vector<uint8_t> bytes = BytesOf(image.words);
    EXPECT_EQ(0xC000, GenCP::ReadBig16(bytes.data() + 8)) << "a resend is flagged";
    EXPECT_EQ(0x10004u, GenCP::ReadBig64(bytes.data() + 16));
    EXPECT_EQ(4, GenCP::ReadBig16(bytes.data() + 26));
    EXPECT_FALSE(GenCP::Build(0x0804, 1, false, 0, nullptr, size, 0, 0, image));
}

TEST(ClhsDevice, ChannelWindowsAndDeviceKind) {
    EXPECT_EQ(0x408000u, CLHS_Device::GetChannelAddr(0));
    EXPECT_EQ(0x40F000u, CLHS_Device::GetChannelAddr(7));
    EXPECT_EQ(0xFFFFFFFFu, CLHS_Device::GetChannelAddr(8));
    auto device = CreateDevice(BOARD_CLASS_GRABBER, LINK_TYPE_CLHS, kClhsProduct);
    EXPECT_NE(nullptr, dynamic_cast<CLHS_Device*>(device.get()));
}

// The device opened on the simulated board, in event mode or (parameter
// true) with arrivals signalled by thread messages.
class ClhsDeviceTest : public LinkBoardFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_CONF, "Fiber.CommandArrivallSignalingUsingMsgQueue", GetParam() ? 1 : 0);
        OpenBoard(kClhsProduct);
        block = SimClhsBoardOf(Sim());
        ASSERT_TRUE(block);
        camera = block->CameraAt(0);
        device.reset(new CLHS_Device);
        ASSERT_EQ(GetParam(), device->UsesThreadMessages());
        ASSERT_EQ(0u, device->Init(0, handle, 0));
    }
    void TearDown() override {
        // The board goes before the device: its hardware-message callback stays registered.
        if (device) device->Close();
        CloseBoard();
        device.reset();
        SetSetting<uint32_t>(VNSettings::FT_CONF, "Fiber.CommandArrivallSignalingUsingMsgQueue", 0);
    }

    // The GenCP prefix of each message the host sent on link 0.
    std::vector<GenCP::Header> SentHeaders() {
        std::vector<GenCP::Header> headers;
        for (const auto& words : block->Sent(0)) headers.push_back(GenCP::DecodeHeader(BytesOf(words).data()));
        return headers;
    }

    std::shared_ptr<SimClhsBoard> block;
    std::shared_ptr<SimGenCPCamera> camera;
    std::unique_ptr<CLHS_Device> device;
};

TEST_P(ClhsDeviceTest, BlocksTravelInChunksOfTheMessageLimit) {
    std::vector<uint8_t> written(3000);
    std::iota(written.begin(), written.end(), uint8_t{1});
    ASSERT_EQ(0u,
              device->RemotePortWrite(0, kUserMemory, written.data(), written.size(), true, 0xFFFFFFFF, 0xFFFFFFFF));
    std::vector<uint8_t> read(3000);
    ASSERT_EQ(0u, device->RemotePortRead(0, kUserMemory, read.data(), read.size(), true, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(written, read);

    std::vector<uint32_t> readSizes;
    uint32_t lastRequest = 0;
    for (const auto& words : block->Sent(0)) {
        const std::vector<uint8_t> bytes = BytesOf(words);
        const GenCP::Header header = GenCP::DecodeHeader(bytes.data());
        EXPECT_EQ(1u, header.requestId % 2) << "request ids are odd";
        EXPECT_NE(lastRequest, header.requestId);
        lastRequest = header.requestId;
        EXPECT_EQ(GenCP::kFlagRequestAck, header.flagsOrStatus);
        if (header.id == GenCP::READMEM_CMD) readSizes.push_back(GenCP::ReadBig16(bytes.data() + 26));
    }
    EXPECT_EQ((std::vector<uint32_t>{988, 988, 988, 36}), readSizes);
    const ChannelStatistics statistics = device->StatisticsOf(0);
    EXPECT_EQ(1u, statistics.TransferRdCommand);
    EXPECT_EQ(1u, statistics.TransferWrCommand);
    EXPECT_EQ(2u, statistics.TransferReceivedAck);
}

TEST_P(ClhsDeviceTest, CameraStatusEndsTheTransferAtOnce) {
    camera->SetStatus(0x8003);
    uint32_t value = 0;
    EXPECT_EQ(0x83004003u, device->RemotePortRead(0, kUserMemory, &value, 4, true, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(1u, SentHeaders().size()) << "no resend after an error answer";
}

TEST_P(ClhsDeviceTest, PendingAcknowledgeExtendsTheWaitWithoutResend) {
    // The answer comes twice as late as the transfer's own 150 ms: only the pending acknowledge keeps it
    // waiting. The margins leave room for a loaded machine.
    camera->SetPendingAck(1, 1500);
    camera->SetDelayMs(300);
    uint32_t value = 0;
    ASSERT_EQ(0u, device->RemotePortRead(0, SimGenCPCamera::kVersionRegister, &value, 4, true, 0xFFFFFFFF, 150));
    EXPECT_EQ(SimGenCPCamera::kGenCPVersion, __builtin_bswap32(value));
    ASSERT_EQ(1u, SentHeaders().size());
    EXPECT_EQ(1u, device->StatisticsOf(0).TransferAckPending);
}

// A camera that keeps answering "pending" cannot hold a transfer open: only
// the first few pending acknowledges of a chunk extend its wait, and the
// transfer fails while the camera still sends them.
TEST_P(ClhsDeviceTest, EndlessPendingAcknowledgesEndInFailure) {
    constexpr uint32_t kStorm = 300;  // six seconds of pending acknowledges per command
    camera->SetAnswerEditor([](std::vector<SimGenCPAnswer>& answers) {
        const uint16_t requestId = GenCP::DecodeHeader(BytesOf(answers.front().words).data()).requestId;
        answers.clear();
        for (uint32_t n = 0; n < kStorm; ++n)
            answers.push_back({SimGenCP::Message(0, SimGenCP::PENDING_ACK, requestId, {0, 0, 0x01, 0x2C}), 20});
    });
    uint32_t value = 0;
    EXPECT_EQ(0x80000000u, device->RemotePortRead(0, kUserMemory, &value, 4, true, 0xFFFFFFFF, 150));
    const uint32_t pendings = device->StatisticsOf(0).TransferAckPending;
    EXPECT_GT(pendings, 8u);
    EXPECT_LT(pendings, kStorm) << "the transfer waited for the camera to stop";
    camera->SetAnswerEditor(nullptr);
}

// A camera that spaces its pending acknowledges, each announcing seconds,
// and answers only after all of them (three seconds here, minutes for a
// camera that goes on): the chunk's wait stops at the ceiling that the
// transfer's own time-out sets, and the transfer fails before the answer.
TEST_P(ClhsDeviceTest, SpacedPendingAcknowledgesCannotHoldAChunkPastItsCeiling) {
    constexpr uint32_t kSpaced = 20;
    camera->SetAnswerEditor([](std::vector<SimGenCPAnswer>& answers) {
        const SimGenCPAnswer answer = answers.front();
        const uint16_t requestId = GenCP::DecodeHeader(BytesOf(answer.words).data()).requestId;
        answers.clear();
        for (uint32_t n = 0; n < kSpaced; ++n)
            answers.push_back({SimGenCP::Message(0, SimGenCP::PENDING_ACK, requestId, {0, 0, 0x13, 0x88}), 150});
        answers.push_back({answer.words, 150});
    });
    uint32_t value = 0;
    EXPECT_EQ(0x80000000u, device->RemotePortRead(0, kUserMemory, &value, 4, true, 0xFFFFFFFF, 50));
    EXPECT_LT(device->StatisticsOf(0).TransferAckPending, kSpaced) << "the transfer waited for the camera's answer";
    camera->SetAnswerEditor(nullptr);
}

// A camera that answers every chunk of a long read just before the ceiling,
// each after a pending acknowledge: the ceiling holds for the whole read, so
// the read fails once it has passed instead of taking that time per chunk.
TEST_P(ClhsDeviceTest, PendingAcknowledgesExtendAWholeTransferUpToOneCeiling) {
    camera->SetAnswerEditor([](std::vector<SimGenCPAnswer>& answers) {
        const SimGenCPAnswer answer = answers.front();
        const uint16_t requestId = GenCP::DecodeHeader(BytesOf(answer.words).data()).requestId;
        answers.clear();
        answers.push_back({SimGenCP::Message(0, SimGenCP::PENDING_ACK, requestId, {0, 0, 0x13, 0x88}), 0});
        answers.push_back({answer.words, 600});  // within the 800 ms ceiling of a 50 ms transfer
    });
    std::vector<uint8_t> read(3000);  // four chunks
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0x80000000u, device->RemotePortRead(0, kUserMemory, read.data(), read.size(), true, 0xFFFFFFFF, 50));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400))
        << "each chunk had a ceiling of its own";
    camera->SetAnswerEditor(nullptr);
}

TEST_P(ClhsDeviceTest, SilentCameraGetsTheChunkThreeTimesThenFailure) {
    camera->SetSilent(UINT32_MAX);
    uint32_t value = 0;
    EXPECT_EQ(0x80000000u, device->RemotePortRead(0, kUserMemory, &value, 4, true, 0xFFFFFFFF, 10));
    const std::vector<GenCP::Header> sent = SentHeaders();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(GenCP::kFlagRequestAck, sent[0].flagsOrStatus);
    for (size_t n = 1; n < 3; ++n) {
        EXPECT_EQ(0xC000, sent[n].flagsOrStatus);
        EXPECT_EQ(sent[0].requestId, sent[n].requestId) << "a resend keeps its request id";
    }
    EXPECT_EQ(3u, device->StatisticsOf(0).TransferAckTimeout);
}

struct EventSink {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<uint8_t> callbackData;
    uint16_t callbackId = 0;
    uint32_t deviceEvents = 0;
    _VNDEVICE_EVENT lastEvent{};

    static int OnChannelEvent(uint32_t, uint16_t id, void* data, uint32_t size, void* context) {
        auto* self = static_cast<EventSink*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->callbackId = id;
        self->callbackData.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        return 0;
    }
    static void OnDeviceEvent(void* context, _VNDEVICE_EVENT* event) {
        auto* self = static_cast<EventSink*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->deviceEvents;
        self->lastEvent = *event;
        self->arrived.notify_all();
    }
};

TEST_P(ClhsDeviceTest, CameraEventReachesTheChannelCallbackAndTheDeviceEvents) {
    EventSink sink;
    ASSERT_EQ(0u, device->RegisterEventCallback(0, &EventSink::OnChannelEvent, &sink));
    EXPECT_EQ(0x80000000u, device->RegisterEventCallback(8, nullptr, nullptr));
    device->EventCallBackRegister(&EventSink::OnDeviceEvent, &sink);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    block->SendEvent(0, 0x1234, data, sizeof data, 0x1122334455667788ull);
    std::unique_lock<std::mutex> lock(sink.mutex);
    ASSERT_TRUE(sink.arrived.wait_for(lock, VNTest::kWaitLimit, [&] { return sink.deviceEvents > 0; }));
    EXPECT_EQ(0x1234, sink.callbackId);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 5), sink.callbackData);
    // The record: kind, channel, data size, event id, time stamp, data.
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&sink.lastEvent);
    uint16_t size = 0;
    uint64_t timestamp = 0;
    std::memcpy(&size, record + 8, 2);
    std::memcpy(&timestamp, record + 12, 8);
    EXPECT_EQ(5u, sink.lastEvent.eventId);
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0x1122334455667788ull, timestamp);
    lock.unlock();
    EXPECT_EQ(5u, device->StatisticsOf(0).EventReceive);
    device->EventCallBackUnregister(&EventSink::OnDeviceEvent);
}

// Camera events that arrive while a transfer waits for its answer reach the
// channel's callback on the message thread, in order, and the transfer takes
// its answer without a resend or a time-out.
TEST_P(ClhsDeviceTest, EventsBeforeTheAnswerGoToTheMessageThreadInOrder) {
    EventIdSink sink;
    ASSERT_EQ(0u, device->RegisterEventCallback(0, &EventIdSink::OnEvent, &sink));
    const uint8_t data[1] = {7};
    std::vector<SimGenCPAnswer> events;
    for (uint16_t id = 0x101; id <= 0x103; ++id) events.push_back({camera->Event(id, data, sizeof data, id), 0});
    std::atomic<bool> edited{false};
    camera->SetAnswerEditor([&](std::vector<SimGenCPAnswer>& answers) {
        if (!edited.exchange(true)) answers.insert(answers.begin(), events.begin(), events.end());
    });
    uint32_t value = 0;
    ASSERT_EQ(0u, device->RemotePortRead(0, SimGenCPCamera::kVersionRegister, &value, 4, true, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(SimGenCPCamera::kGenCPVersion, __builtin_bswap32(value));
    ASSERT_TRUE(VNTest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(sink.mutex);
        return sink.ids.size() == events.size();
    }));
    camera->SetAnswerEditor(nullptr);
    device->RegisterEventCallback(0, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ((std::vector<uint16_t>{0x101, 0x102, 0x103}), sink.ids);
        for (const std::thread::id& thread : sink.threads) EXPECT_NE(std::this_thread::get_id(), thread);
    }
    EXPECT_EQ(1u, SentHeaders().size()) << "no resend";
    EXPECT_EQ(0u, device->StatisticsOf(0).TransferAckTimeout);
}

TEST_P(ClhsDeviceTest, CommandsOfTheCameraAreRefusedAndMalformedAnswersCounted) {
    std::vector<uint8_t> specific(12, 0);
    SimGenCP::WriteBig16(specific.data() + 10, 4);
    block->Inject(0, SimGenCP::Message(SimGenCP::kFlagRequestAck, SimGenCP::READMEM_CMD, 0x77, specific));
    ASSERT_TRUE(VNTest::WaitUntil([&] { return !SentHeaders().empty(); }));
    const GenCP::Header refusal = SentHeaders().front();
    EXPECT_EQ(GenCP::READMEM_ACK, refusal.id);
    EXPECT_EQ(GenCP::kStatusNotImplemented, refusal.flagsOrStatus);
    EXPECT_EQ(0x77, refusal.requestId);

    // An answer whose length field claims more than the message carries.
    std::vector<uint32_t> answer = SimGenCP::Message(0, SimGenCP::READMEM_ACK, 0x79, std::vector<uint8_t>(8, 0));
    std::vector<uint8_t> bytes = BytesOf(answer);
    SimGenCP::WriteBig16(bytes.data() + 12, 2000);
    std::memcpy(answer.data(), bytes.data(), bytes.size());
    block->Inject(0, answer);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return device->StatisticsOf(0).MalformedMessage == 1; }));
    uint32_t value = 0;
    EXPECT_EQ(0u, device->RemotePortRead(0, SimGenCPCamera::kVersionRegister, &value, 4, true, 0xFFFFFFFF, 0xFFFFFFFF));
}

TEST_P(ClhsDeviceTest, LinkSynchronisationFollowsTheCameras) {
    EXPECT_TRUE(device->IsLinkSynchronized(0));
    EXPECT_FALSE(device->IsLinkSynchronized(3));
    EXPECT_FALSE(device->IsLinkSynchronized(8));
    unsigned long failed = 99;
    EXPECT_FALSE(device->IsLinkSynchronizedMask(0, failed));
    EXPECT_EQ(99u, failed);
    EXPECT_TRUE(device->IsLinkSynchronizedMask(1, failed));
    EXPECT_FALSE(device->IsLinkSynchronizedMask(0x9, failed));
    EXPECT_EQ(3u, failed);
}

INSTANTIATE_TEST_SUITE_P(Signalling, ClhsDeviceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Messages" : "Events"; });

}  // namespace
}  // namespace ClhsDevice_test
