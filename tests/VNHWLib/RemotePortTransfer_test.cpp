// Camera register access over the demo board's software control channels: VNHW_RemotePortTransfer through
// the grabber command controller (both generations) to the simulated camera behind the link, and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommandControllerCXPGrabber.h"
#include "CxpLinkTestSupport.h"
#include "DemoBoardTestSupport.h"
#include "cxp/SimCxpCommandBlock.h"
#include "cxp/SimCxpLinks.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "cxp_control_packet.h"

namespace RemotePortTransfer_test {
namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;  // burst count and timeout: the defaults
// The command time-out (microseconds) of the tests: generous, since a late
// answer on a loaded machine must not turn into a time-out. Transfers that
// only want a time-out to happen (no camera, a camera that never answers)
// take the short one; a read whose first command goes unanswered and whose
// repeat must be answered takes a second.
constexpr int32_t kTestTimeoutUs = 3000000;
constexpr int32_t kShortTimeoutUs = 10000;
constexpr uint32_t kTicksPerUs = 125;  // the transfer's own time-out counts 8 ns ticks
constexpr uint32_t kShortTimeout8ns = kShortTimeoutUs * kTicksPerUs;
constexpr uint32_t kRepeatTimeout8ns = 1000000 * kTicksPerUs;

template <class T>
void SetDebug(const char* name, T value) {
    VNSettings::Set<T>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, nullptr);
}

// The demo board opened with the grabber controller of one generation (the test parameter).
class RemotePortTransferTest : public DemoBoardTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        DemoBoardTest::SetUp();
        VNSettings::Set<int32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_BETA, "VNHWLib.CxpControl.ControllerVersion",
                                 GetParam(), nullptr);
        SetDebug<int32_t>("VNHWLib.CxpControl.DefaultTimeoutMs", kTestTimeoutUs);
    }

    void OpenBoard() {
        ASSERT_EQ(HW_OK, Open());
        controller = dynamic_cast<CommandControllerCXPGrabber*>(Record().commandController.get());
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(GetParam() == 2, dynamic_cast<CommandControllerCXPGrabberV2*>(controller) != nullptr);
        camera = SimCxpLinksOf(Sim())->At(0).camera;
        ASSERT_TRUE(camera);
    }

    VNHWSTATUS Transfer(uint64_t address, void* buffer, uint64_t size, HostTransferDirection direction,
                        uint64_t burstCount = kUnknown, uint32_t channel = 0, uint32_t timeout8ns = kUnknown) {
        return VNHW_RemotePortTransfer(handle, channel, address, buffer, size, burstCount, timeout8ns, direction, true,
                                       nullptr);
    }

    // `timeout8ns` overrides the board's default time-out for this read only.
    VNHWSTATUS ReadRegister(uint64_t address, uint32_t& value, uint32_t timeout8ns = kUnknown) {
        uint8_t bytes[4] = {};
        const VNHWSTATUS status = Transfer(address, bytes, 4, DeviceToHost, kUnknown, 0, timeout8ns);
        value = ReadBigEndian32(bytes);
        return status;
    }

    VNHWSTATUS WriteRegister(uint64_t address, uint32_t value) {
        uint8_t bytes[4];
        WriteBigEndian32(bytes, value);
        return Transfer(address, bytes, 4, HostToDevice);
    }

    CommandControllerCXPGrabber* controller = nullptr;
    std::shared_ptr<SimCxpCamera> camera;
};

INSTANTIATE_TEST_SUITE_P(Generations, RemotePortTransferTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int32_t>& tested) {
                             return tested.param == 2 ? std::string("Second") : std::string("First");
                         });

TEST_P(RemotePortTransferTest, ReadsAndWritesCameraMemory) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x0000, value));
    EXPECT_EQ(SimCxpCamera::kStandardMagic, value);

    // 300 bytes: several chunks of 96 with the unknown burst count, at increasing addresses.
    std::vector<uint8_t> written(300);
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(HW_OK, Transfer(0x1000, written.data(), written.size(), HostToDevice));
    std::vector<uint8_t> inCamera(written.size());
    ASSERT_EQ(ACK_FINAL_DATA, camera->ReadMemory(0, 0x1000, inCamera.data(), static_cast<uint32_t>(inCamera.size())));
    EXPECT_EQ(written, inCamera);

    // A read beyond what one acknowledge carries succeeds in chunks of at most 1024 bytes.
    std::vector<uint8_t> read(3000, 0xEE);
    ASSERT_EQ(HW_OK, Transfer(0x1000, read.data(), read.size(), DeviceToHost, 5000));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), read.begin()));
    EXPECT_EQ(0, read[2999]);

    uint8_t none = 0x5A;
    EXPECT_EQ(HW_OK, Transfer(0x1000, &none, 0, DeviceToHost));  // nothing to do
    EXPECT_EQ(0x5A, none);
}

TEST_P(RemotePortTransferTest, EachLinkReachesTheCameraConnectionBehindIt) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    auto twoLinks = std::make_shared<SimCxpCamera>(2);
    SimCxpLinksOf(Sim())->Connect(5, twoLinks, 0);
    SimCxpLinksOf(Sim())->Connect(2, twoLinks, 1);
    struct Case {
        uint32_t link;
        uint32_t linkId;
    };
    for (const Case c : {Case{5, 0}, Case{2, 1}, Case{0, 0}}) {
        uint8_t bytes[4] = {};
        ASSERT_EQ(HW_OK, Transfer(0x4004, bytes, 4, DeviceToHost, kUnknown, c.link)) << c.link;
        EXPECT_EQ(c.linkId, ReadBigEndian32(bytes)) << c.link;
    }
    uint8_t bytes[4] = {};
    EXPECT_EQ(HW_TIMEOUT,
              Transfer(0x0000, bytes, 4, DeviceToHost, kUnknown, 7, kShortTimeout8ns));  // nothing plugged in
}

TEST_P(RemotePortTransferTest, BadRequestsAreRefusedAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    const uint32_t before = camera->Register(0x2000);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(HW_INVALID_VALUE, Transfer(0x2000, bytes, 4, HostToDevice, kUnknown, 8));
    EXPECT_EQ(HW_INVALID_VALUE, Transfer(0x2000, nullptr, 4, HostToDevice));
    EXPECT_EQ(HW_INVALID_VALUE, Transfer(0x2000, bytes, 4, HostToDevice, 0));
    EXPECT_EQ(before, camera->Register(0x2000));
}

// The status each acknowledge code gives, per generation, for a read whose every command the camera
// answers with that code.
TEST_P(RemotePortTransferTest, AcknowledgeCodesMapToStatuses) {
    struct Case {
        uint8_t code;
        VNHWSTATUS first;
        VNHWSTATUS second;
    };
    const Case cases[] = {
        {ACK_INVALID_ADDR, static_cast<VNHWSTATUS>(0x1440), static_cast<VNHWSTATUS>(0x1440)},
        {ACK_WRITE_TO_READ_ONLY, static_cast<VNHWSTATUS>(0x1443), static_cast<VNHWSTATUS>(0x1443)},
        {ACK_READ_FROM_WRITE_ONLY, static_cast<VNHWSTATUS>(0x1444), static_cast<VNHWSTATUS>(0x1444)},
        {ACK_SIZE_TOO_LARGE, static_cast<VNHWSTATUS>(0x1445), static_cast<VNHWSTATUS>(0x1445)},
        {ACK_MALFORMED_PACKET, static_cast<VNHWSTATUS>(0x1447), static_cast<VNHWSTATUS>(0x1447)},
        {ACK_CRC_ERROR, static_cast<VNHWSTATUS>(0x1480), static_cast<VNHWSTATUS>(0x1480)},
        {ACK_CHANNEL_RESET, HW_UNKNOWN_ERROR, HW_OK},
        {0x05, HW_UNKNOWN_ERROR, HW_UNKNOWN_ERROR},
    };
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    for (const Case& c : cases) {
        camera->SetAnswerCode(c.code);
        uint32_t value = 0;
        EXPECT_EQ(GetParam() == 2 ? c.second : c.first, ReadRegister(0x10, value)) << std::hex << int(c.code);
    }
    camera->SetAnswerCode(std::nullopt);
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x0000, value));
    EXPECT_EQ(SimCxpCamera::kStandardMagic, value);
}

// A chunk the camera refuses fails the transfer: the chunks after it are not
// sent, and the status is the refusal's, not that of a later chunk.
TEST_P(RemotePortTransferTest, RefusedChunkEndsTheTransfer) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    // Chunks of 96 bytes at 0x00 (over the read-only Standard register), 0x60 and 0xC0.
    const std::vector<uint8_t> data(200, 0x5A);
    std::vector<uint8_t> before(data.size());
    camera->ReadMemory(0, 0x0000, before.data(), static_cast<uint32_t>(before.size()));
    EXPECT_EQ(static_cast<VNHWSTATUS>(0x1400 + ACK_WRITE_TO_READ_ONLY),
              Transfer(0x0000, const_cast<uint8_t*>(data.data()), data.size(), HostToDevice));
    std::vector<uint8_t> after(data.size());
    camera->ReadMemory(0, 0x0000, after.data(), static_cast<uint32_t>(after.size()));
    EXPECT_EQ(before, after) << "no chunk was written";
}

TEST_P(RemotePortTransferTest, RepeatsLostAndCorruptedAnswersWithinTheRetries) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    camera->SetRegister(0x20, 0x11223344);
    uint32_t value = 0;

    camera->SetSilent(1);
    EXPECT_EQ(HW_OK, ReadRegister(0x20, value, kRepeatTimeout8ns));
    EXPECT_EQ(0x11223344u, value);
    camera->SetCorruptCrc(1);
    value = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x20, value));
    EXPECT_EQ(0x11223344u, value);

    camera->SetCorruptCrc(UINT32_MAX);
    EXPECT_EQ(static_cast<VNHWSTATUS>(0x1402), ReadRegister(0x20, value));
    camera->SetCorruptCrc(0);
    camera->SetSilent(0);
    EXPECT_EQ(HW_OK, ReadRegister(0x20, value));
}

// Whatever the time-out, a camera that never answers ends in one.
TEST_P(RemotePortTransferTest, SilentCameraTimesOutAfterTheRetries) {
    SetDebug<int32_t>("VNHWLib.CxpControl.DefaultTimeoutMs", kShortTimeoutUs);
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    camera->SetSilent(UINT32_MAX);
    uint32_t value = 0;
    EXPECT_EQ(HW_TIMEOUT, ReadRegister(0x20, value));
    EXPECT_EQ(HW_TIMEOUT, WriteRegister(0x24, 1));
    // The camera answers again: this read must not race the short time-out.
    camera->SetSilent(0);
    EXPECT_EQ(HW_OK, ReadRegister(0x20, value, kTestTimeoutUs * kTicksPerUs));
}

TEST_P(RemotePortTransferTest, TentativeAndWaitAcknowledgesExtendTheWait) {
    // The first acknowledge leaves at once, the final one only after the
    // time-out, within the wait that the first grants (an ACK_TENTATIVE's
    // fixed wait, the camera's ACK_WAIT time). For a loaded machine the
    // times leave as much room before the time-out as after it and before
    // the end of the tentative wait.
    constexpr uint32_t kTentativeWaitMs = CommandControllerCXPGrabber::kTentativeWaitUs / 1000;
    constexpr uint32_t kTimeoutMs = kTentativeWaitMs * 2 / 5;
    constexpr uint32_t kFinalAfterMs = kTimeoutMs * 3 / 2;
    SetDebug<int32_t>("VNHWLib.CxpControl.DefaultTimeoutMs", kTimeoutMs * 1000);
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    camera->SetRegister(0x30, 0xABCDEF01);
    camera->SetAckWaitTimeMs(1000);  // far beyond the time-out: the wait must come from the camera
    // What the camera saw of one read: its commands, and whether the first
    // came with the two acknowledges to shape.
    struct Round {
        std::atomic<int> commands{0};
        std::atomic<bool> shaped{false};
    };
    for (int tentative : {0, 1}) {
        SCOPED_TRACE(tentative);
        // A host that met no first acknowledge within the time-out (a thread
        // of a busy machine held back for as long) sends the command again,
        // as it should; that round shows nothing of the wait and is repeated.
        bool held = false;
        for (int attempt = 0; attempt < 5 && !held; ++attempt) {
            const auto round = std::make_shared<Round>();
            camera->SetAnswerEditor([round](std::vector<SimCxpPacket>& answers) {
                if (round->commands++ != 0 || answers.size() != 2) return;
                answers[0].delayMs = 0;
                answers[1].delayMs = kFinalAfterMs;
                round->shaped = true;
            });
            if (tentative)
                camera->SetTentative(1);
            else
                camera->SetAckWait(1);
            uint32_t value = 0;
            const VNHWSTATUS status = ReadRegister(0x30, value);
            camera->SetAnswerEditor(nullptr);
            held = round->commands == 1;
            if (!held) continue;
            EXPECT_TRUE(round->shaped) << "an acknowledge first, then the answer";
            EXPECT_EQ(HW_OK, status);
            EXPECT_EQ(0xABCDEF01u, value);
        }
        EXPECT_TRUE(held) << "every round's first acknowledge came too late";
    }
}

// A chunk whose ACK_WAITs add up to more than the waiting limit fails: here the ACK_WAIT arrives 20 ms
// after the command, far beyond a 1 ms limit. The 20 ms count whether the host waits for it or its thread
// is held back (as on a busy machine) until the acknowledge is already there: the answer editor runs on
// the host's sending thread, so holding it there is the camera's time to answer and the host's delay at
// once.
TEST_P(RemotePortTransferTest, WaitingLimitEndsTheChunk) {
    constexpr uint32_t kLateMs = 20;
    struct Case {
        const char* name;
        uint32_t cameraDelayMs;
        uint32_t hostHeldMs;
    };
    const Case cases[] = {
        {"the host waits for the late acknowledge", kLateMs, 0},
        {"the host is held back until the acknowledge has come", 0, kLateMs},
    };
    SetDebug<int64_t>("VNHWLib.CxpControl.Waiting.Limit", 1000);
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    camera->SetAckWait(UINT32_MAX);
    for (const Case& c : cases) {
        camera->SetDelayMs(c.cameraDelayMs);
        auto commands = std::make_shared<std::atomic<int>>(0);
        camera->SetAnswerEditor([&c, commands](std::vector<SimCxpPacket>& answers) {
            ++*commands;
            answers.resize(1);  // the ACK_WAIT alone: no final answer outlives the transfer
            std::this_thread::sleep_for(std::chrono::milliseconds(c.hostHeldMs));
        });
        uint32_t value = 0;
        EXPECT_EQ(HW_UNKNOWN_ERROR, ReadRegister(0x0000, value)) << c.name;
        EXPECT_EQ(1, commands->load()) << c.name << ": the first ACK_WAIT ends the chunk, before any repeat";
    }
    camera->SetAnswerEditor(nullptr);
}

TEST_P(RemotePortTransferTest, LinkResetAndVersionWritesSetThePacketType) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    EXPECT_EQ(PKT_CONTROL_COMMAND_ID_NO_TAG, controller->DefaultPacketType(0));
    EXPECT_EQ(HW_OK, WriteRegister(0x4048, 0x00020000));
    EXPECT_EQ(PKT_CONTROL_COMMAND_ID_TAG, controller->DefaultPacketType(0));
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x4048, value));  // tagged commands are answered
    EXPECT_EQ(0x00020000u, value);
    EXPECT_EQ(HW_OK, WriteRegister(0x4048, 0x00010001));
    EXPECT_EQ(PKT_CONTROL_COMMAND_ID_NO_TAG, controller->DefaultPacketType(0));

    EXPECT_EQ(HW_OK, WriteRegister(0x4048, 0x00020000));
    camera->SetAnswerCode(ACK_INVALID_DATA_FOR_ADDR);
    EXPECT_EQ(HW_OK, WriteRegister(0x4000, 1));  // the status of a link reset is not checked
    EXPECT_EQ(PKT_CONTROL_COMMAND_ID_NO_TAG, controller->DefaultPacketType(0));
}

// An untagged ACK_FINAL_DATA carrying `data` under a size word of `size`, with its CRC word or 0.
SimCxpPacket FinalData(const std::vector<uint8_t>& data, uint32_t size, bool zeroCrc) {
    std::vector<uint8_t> bytes(8, 0);
    WriteBigEndian32(&bytes[4], size);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.resize(RoundUp4(static_cast<uint32_t>(bytes.size())), 0);
    uint8_t crc[4];
    WriteWord(crc, zeroCrc ? 0 : CxpCrcWord(bytes.data(), static_cast<uint32_t>(bytes.size())));
    bytes.insert(bytes.end(), crc, crc + 4);
    SimCxpPacket packet;
    packet.type = PKT_CONTROL_ACK_ID_NOTAG;
    packet.words.resize(bytes.size() / 4);
    std::memcpy(packet.words.data(), bytes.data(), bytes.size());
    return packet;
}

// What an acknowledge returns is copied only as far as both the caller's buffer and the packet reach.
TEST_P(RemotePortTransferTest, ReturnedDataIsBoundedByTheBufferAndThePacket) {
    constexpr uint8_t G = 0xEE;  // guard: bytes the transfer must not touch
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t size;
        bool zeroCrc;
        VNHWSTATUS status;
        std::vector<uint8_t> buffer;
    };
    const Case cases[] = {
        {"more than the buffer", {1, 2, 3, 4, 5, 6, 7, 8}, 8, false, HW_OK, {1, 2, 3, 4, G, G, G, G}},
        {"fewer than the buffer", {1, 2}, 2, false, HW_OK, {1, 2, G, G, G, G, G, G}},
        {"CRC word 0", {5, 6, 7, 8}, 4, true, HW_OK, {5, 6, 7, 8, G, G, G, G}},
        {"size beyond the packet", {1, 2, 3, 4}, 4096, false, HW_TIMEOUT, {G, G, G, G, G, G, G, G}},
    };
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    for (const Case& c : cases) {
        camera->SetAnswerEditor([&c](std::vector<SimCxpPacket>& answers) {
            for (SimCxpPacket& answer : answers) answer = FinalData(c.data, c.size, c.zeroCrc);
        });
        std::vector<uint8_t> buffer(8, G);
        const uint32_t timeout = c.status == HW_TIMEOUT ? kShortTimeout8ns : kUnknown;
        EXPECT_EQ(c.status, Transfer(0x0, buffer.data(), 4, DeviceToHost, kUnknown, 0, timeout)) << c.name;
        EXPECT_EQ(c.buffer, buffer) << c.name;
    }
    camera->SetAnswerEditor(nullptr);
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x0000, value));
}

// The grabber parameter that holds the transfer options, as the device layer serves it.
class OptionsRegister : public IHardwareLogicalRegs {
public:
    static constexpr int64_t kAddress = 0x100;
    uint32_t VNHW_Read(void* buffer, int64_t address, int64_t size) override {
        if (address != kAddress || size != 8) return HW_NOT_FOUND;
        std::memcpy(buffer, &word, 8);
        return HW_OK;
    }
    uint32_t VNHW_Write(const void* buffer, int64_t address, int64_t size) override {
        if (address != kAddress || size != 8) return HW_NOT_FOUND;
        std::memcpy(&word, buffer, 8);
        return HW_OK;
    }
    uint32_t VNHW_RegisterKnownAddress(const char*, int64_t) override { return HW_OK; }
    uint32_t VNHW_GetKnownAddress(const char*, int64_t*) const override { return HW_NOT_FOUND; }

    uint64_t word = TransmitOptions::kDefault;
};

TEST_P(RemotePortTransferTest, OptionsTuneRetriesChunksTagsAndInjectedErrors) {
    constexpr uint64_t kTagged = 1ull << 22, kResetTagged = 3ull << 22, kOneRetry = 1ull << 24;
    constexpr uint64_t kTwoRetries = 2ull << 24, kChunkOf4 = 4ull << 12, kOneBadCommand = 1ull << 32;
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    OptionsRegister options;
    ASSERT_EQ(HW_OK, VNHW_SetIHardwareLogicalRegs(handle, &options));
    // The exported call reaches the command controller as well as the interface.
    ASSERT_EQ(HW_OK, VNHW_RegisterKnownAddress(handle, "CxpRemoteTransferAllOptions", OptionsRegister::kAddress));
    std::vector<uint8_t> tags;  // the tag of each answered command
    camera->SetAnswerEditor([&tags](std::vector<SimCxpPacket>& answers) {
        if (!answers.empty() && answers.back().type == PKT_CONTROL_ACK_ID_TAG)
            tags.push_back(static_cast<uint8_t>(answers.back().words[0]));
    });
    uint32_t value = 0;

    // No retries allowed: a chunk is still sent once, and not repeated.
    options.word = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x0000, value));
    camera->SetSilent(1);
    EXPECT_EQ(HW_TIMEOUT, ReadRegister(0x0000, value, kShortTimeout8ns));
    options.word = kOneRetry;
    camera->SetSilent(1);
    EXPECT_EQ(HW_TIMEOUT, ReadRegister(0x0000, value, kShortTimeout8ns));

    // Tags 3 restarts the tag counter, sends tagged and reports Tags 1; chunks of 4 bytes each take a tag.
    options.word = kResetTagged | kTwoRetries | kChunkOf4;
    uint64_t reported = 0;
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(HW_OK, VNHW_RemotePortTransfer(handle, 0, 0x3000, const_cast<uint8_t*>(data), sizeof data, kUnknown,
                                             kUnknown, HostToDevice, true, &reported));
    EXPECT_EQ(kTagged | kTwoRetries | kChunkOf4, reported);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 2}), tags);
    uint8_t inCamera[10] = {};
    camera->ReadMemory(0, 0x3000, inCamera, sizeof inCamera);
    EXPECT_EQ(0, std::memcmp(data, inCamera, sizeof data));

    // An injected command CRC error is answered ACK_CRC_ERROR and repeated, once: the options forget it.
    options.word = kTagged | kTwoRetries | kOneBadCommand;
    tags.clear();
    EXPECT_EQ(HW_OK, ReadRegister(0x0000, value));
    EXPECT_EQ(SimCxpCamera::kStandardMagic, value);
    EXPECT_EQ(2u, tags.size());
    EXPECT_EQ(kTagged | kTwoRetries, options.word);
    VNHW_SetIHardwareLogicalRegs(handle, nullptr);
}

// The grabber parameter that holds the camera's link command time-out (8 ns
// ticks), as the device layer serves it.
class LinkTimeoutRegister : public IHardwareLogicalRegs {
public:
    static constexpr int64_t kAddress = 0x200;
    uint32_t VNHW_Read(void* buffer, int64_t address, int64_t size) override {
        if (!readable || address != kAddress || size != 4) return HW_NOT_FOUND;
        std::memcpy(buffer, &ticks, 4);
        return HW_OK;
    }
    uint32_t VNHW_Write(const void*, int64_t, int64_t) override { return HW_NOT_FOUND; }
    uint32_t VNHW_RegisterKnownAddress(const char*, int64_t) override { return HW_OK; }
    uint32_t VNHW_GetKnownAddress(const char*, int64_t*) const override { return HW_NOT_FOUND; }

    bool readable = true;
    uint32_t ticks = 0;
};

// Once the camera's link command time-out is known, it replaces the default
// time-out of every transfer that asks for the default.
TEST_P(RemotePortTransferTest, CameraLinkCommandTimeoutReplacesTheDefault) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    LinkTimeoutRegister parameter;
    ASSERT_EQ(HW_OK, VNHW_SetIHardwareLogicalRegs(handle, &parameter));
    ASSERT_EQ(HW_OK, VNHW_RegisterKnownAddress(handle, "DeviceLinkCommandTimeout", LinkTimeoutRegister::kAddress));
    struct Row {
        const char* name;
        bool readable;
        uint32_t ticks;
        uint32_t timeout8ns;
        const char* timeoutUsed;
    };
    // Time-outs the camera meets even on a loaded machine, each other than
    // the default of the tests; the transfer's log lines name the one used.
    const Row rows[] = {
        {"the camera's 2 s", true, 2000000 * kTicksPerUs, kUnknown, "bTimeout(2000000us): "},
        {"a time-out of 0 falls back to 200 ms", true, 0, kUnknown, "bTimeout(200000us): "},
        {"an unreadable parameter counts as 0", false, 2000000 * kTicksPerUs, kUnknown, "bTimeout(200000us): "},
        {"the caller's own time-out wins", true, 2000000 * kTicksPerUs, 2500000 * kTicksPerUs, "bTimeout(2500000us): "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parameter.readable = row.readable;
        parameter.ticks = row.ticks;
        CxpTest::LoggerRecords log("CommandControllerCXPGrabber");
        uint32_t value = 0;
        ReadRegister(0x0000, value, row.timeout8ns);
        EXPECT_LE(1, log.Count(row.timeoutUsed));
    }
    VNHW_SetIHardwareLogicalRegs(handle, nullptr);
}

TEST(RemotePortChunkLimit, FollowsBurstCountAndChunkSizeMax) {
    struct Case {
        uint64_t burst;
        uint32_t chunkSizeMax;
        uint64_t limit;
    };
    const Case cases[] = {{0xFFFFFFFF, 0, 96}, {32, 0, 32},     {33, 0, 1},   {1055, 0, 1023},
                          {1056, 0, 1024},     {5000, 0, 1024}, {1056, 4, 4}, {36, 100, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.limit, CommandControllerCXPGrabber::ChunkLimit(c.burst, c.chunkSizeMax)) << c.burst;
}

// Heartbeats and events that the camera sends reach the command-channel callbacks.
class CommandChannelCallbackTest : public RemotePortTransferTest {
protected:
    static int OnPacket(unsigned char type, void* message, void* context) {
        auto* self = static_cast<CommandChannelCallbackTest*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (type == PKT_HEARTBEAT) self->heartbeats.push_back(*static_cast<VN_CXP_HEARTBEAT_RECORD*>(message));
        if (type == PKT_EVENT) self->events.push_back(*static_cast<VN_CXP_EVENT_RECORD*>(message));
        self->arrived.notify_all();
        return 0;
    }

    // Waits for the packets the test sent; generous, since nothing here measures speed.
    bool WaitFor(size_t heartbeatCount, size_t eventCount) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10),
                                [&] { return heartbeats.size() >= heartbeatCount && events.size() >= eventCount; });
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<VN_CXP_HEARTBEAT_RECORD> heartbeats;
    std::vector<VN_CXP_EVENT_RECORD> events;
};

INSTANTIATE_TEST_SUITE_P(Generations, CommandChannelCallbackTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int32_t>& tested) {
                             return tested.param == 2 ? std::string("Second") : std::string("First");
                         });

TEST_P(CommandChannelCallbackTest, HeartbeatsAndEventsReachTheCallbacks) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(handle, &OnPacket, this));
    ASSERT_EQ(HW_OK, WriteRegister(0x4008, 0x00C0FFEE));
    std::shared_ptr<SimCxpCommandBlock> block = SimCxpCommandBlockOf(Sim());
    ASSERT_TRUE(block);
    block->SendHeartbeat(0, 0x0102030405060708ull);
    const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    block->SendEvent(0, 0x21, data, sizeof data);
    block->SendHeartbeat(0, 42);
    ASSERT_TRUE(WaitFor(2, 1));

    std::lock_guard<std::mutex> lock(mutex);
    // The records are packed: their fields are copied out before comparing.
    const uint32_t beatId = heartbeats[0].hostConnectionId;
    const uint64_t firstTime = heartbeats[0].deviceTimeStamp;
    const uint64_t secondTime = heartbeats[1].deviceTimeStamp;
    const uint32_t eventId = events[0].id;
    const uint16_t eventWords = events[0].size;
    EXPECT_EQ(0x00C0FFEEu, beatId);
    EXPECT_EQ(0x0102030405060708ull, firstTime);
    EXPECT_EQ(42u, secondTime);
    EXPECT_EQ(0x00C0FFEEu, eventId);
    EXPECT_EQ(0x21, events[0].tag);
    EXPECT_EQ(2, eventWords);
    EXPECT_EQ(0, std::memcmp(data, events[0].data, sizeof data));

    // A transfer still works after the camera's own packets.
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, ReadRegister(0x0000, value));
}

// A callback taken off the list gets no further packet; the others still do.
int CountPacket(unsigned char, void*, void* context) {
    ++*static_cast<std::atomic<int>*>(context);
    return 0;
}

TEST_P(CommandChannelCallbackTest, UnregisteredCallbackGetsNoMorePackets) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    std::atomic<int> removed{0};
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(handle, &CountPacket, &removed));
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(handle, &OnPacket, this));
    ASSERT_EQ(HW_OK, WriteRegister(0x4008, 0x00C0FFEE));
    std::shared_ptr<SimCxpCommandBlock> block = SimCxpCommandBlockOf(Sim());
    ASSERT_TRUE(block);
    block->SendHeartbeat(0, 1);
    ASSERT_TRUE(WaitFor(1, 0));
    EXPECT_EQ(1, removed.load());

    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackUnregister(handle, &CountPacket, &removed));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_HWCxpCmdCallbackUnregister(handle, &CountPacket, &removed)) << "removed already";
    EXPECT_EQ(HW_NOT_FOUND, VNHW_HWCxpCmdCallbackUnregister(handle, &OnPacket, &removed)) << "another context";
    block->SendHeartbeat(0, 2);
    ASSERT_TRUE(WaitFor(2, 0)) << "the callback still registered gets the next heartbeat";
    EXPECT_EQ(1, removed.load());
}

// The simulated camera's serial port: a chunk the grabber writes to its transmit buffer comes back as an
// event under the port's event id, the message as the grabber's event callbacks take it apart.
TEST_P(CommandChannelCallbackTest, SerialChunkComesBackAsAnEvent) {
    OpenBoard();
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(handle, &OnPacket, this));
    constexpr uint32_t kTxBuffer = 0x6000;
    camera->SetSerialEcho(kTxBuffer, 256, 0x0ABC);
    std::vector<uint8_t> chunk(12, 0);
    WriteBigEndian32(chunk.data(), 6u << 16 | 0x8000 | 0x0ABC);
    const std::string text = "Hello\r";
    chunk.insert(chunk.end(), text.begin(), text.end());
    ASSERT_EQ(HW_OK, Transfer(kTxBuffer, chunk.data(), chunk.size(), HostToDevice));
    ASSERT_TRUE(WaitFor(0, 1));

    std::lock_guard<std::mutex> lock(mutex);
    const uint16_t words = events[0].size;
    EXPECT_EQ(5, words) << "12 header bytes and 6 data bytes, padded";
    const uint32_t header = ReadBigEndian32(events[0].data);
    EXPECT_EQ(0x0ABCu, header & 0xFFF) << "the event id";
    EXPECT_EQ(6u, header >> 16) << "the data size";
    EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(events[0].data) + 12, 6));
}

}  // namespace
}  // namespace RemotePortTransfer_test
