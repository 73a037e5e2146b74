// The boards as the service holds them: another process's hardware layer
// sharing the simulated board through the service, reaching the camera on a
// link it locked, and suspend and resume when a board does not come back or
// the settings ask for a restart.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "blocks/SimMemoryModule.h"
#include "CxpBootstrapRegisters.h"
#include "VNHWBusCalls.h"
#include "VNHWControllerAccess.h"
#include "VNHWDeviceInfo.h"
#include "VNHWFlashAccess.h"
#include "VNHWInitParameters.h"
#include "VNHWOpenClose.h"
#include "VNHWService.h"
#include "VNServiceProtocol.h"

namespace ServiceBoards_test {
namespace {

using ServiceTest::Nanocat;
using ServiceTest::ServiceProcess;

// What the hardware layer of another process finds: each check failed sets
// its bit of the exit code.
enum ClientCheck {
    kOpened = 1,
    kShared = 2,
    kPartNumber = 4,
    kFlashRead = 8,
    kFlashWrite = 16,
    kReadBack = 32,
    kBlockRead = 64,
};

constexpr unsigned kUpperHalf = ServiceTest::kDemoFlashSize / 2;
constexpr unsigned kWriteAddress = kUpperHalf + 0x1230;
constexpr size_t kWriteLength = 64;

std::vector<uint8_t> TestBytes() {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(kWriteLength);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xF]);
    }
    return text;
}

// The client's side, run in a child process: open the board as any process
// of the suite does, then ask for what the service provides.
int ClientChecks(const std::string& expectedFirstBytes) {
    VNHW_Initialize(nullptr);
    uint32_t productIds[8] = {};
    int failed = 0;
    VNHWHANDLE handle = INVALID_VNHWHANDLE;
    if (VNHW_Scan(productIds, 8, nullptr, 0) < 1 || VNHW_Open(0, &handle, false, 0) != HW_OK) return kOpened;
    bool shared = false;
    if (VNHW_IsInterProcessSharingSupported(handle, &shared) != HW_OK || !shared) failed |= kShared;
    std::string partNumber;
    if (VNHW_GetDDRPartNumber(handle, partNumber) != HW_OK || partNumber != SimMemoryModule::kPartNumber)
        failed |= kPartNumber;
    std::vector<uint8_t> first(16);
    if (VNHW_ReadFlash(handle, 0, first.data(), 16, false) != HW_OK || Hex(first) != expectedFirstBytes)
        failed |= kFlashRead;
    const std::vector<uint8_t> data = TestBytes();
    if (VNHW_WriteFlash(handle, kWriteAddress, data.data(), kWriteLength, false) != HW_OK) failed |= kFlashWrite;
    std::vector<uint8_t> back(kWriteLength);
    if (VNHW_ReadFlash(handle, kWriteAddress, back.data(), kWriteLength, false) != HW_OK || back != data)
        failed |= kReadBack;
    // A read longer than one request takes goes in blocks: here the written
    // bytes straddle the first block's end.
    constexpr unsigned kBlock = VNSERVICE_FLASH_READ_MAX;
    std::vector<uint8_t> blocks(kBlock + 100);
    const unsigned blocksAddress = kWriteAddress + kWriteLength / 2 - kBlock;
    if (VNHW_ReadFlash(handle, blocksAddress, blocks.data(), static_cast<unsigned>(blocks.size()), false) != HW_OK ||
        !std::equal(data.begin(), data.end(), blocks.begin() + (kWriteAddress - blocksAddress)))
        failed |= kBlockRead;
    VNHW_Close(handle);
    return failed;
}

int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ServiceBoards, AnotherProcessSharesTheBoardThroughTheService) {
    ServiceTest::Configure(ServiceTest::kSharedDemoBoard);
    ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    EXPECT_EQ(Nanocat(std::string("T:IsInterprocessSupported:PCI:") + ServiceTest::kDemoPciKey), "T:ACK:");
    const std::string first = Nanocat("T:FlashRead:HWHANDLE:100:0:16");
    ASSERT_EQ(first.substr(0, 6), "T:ACK:");

    EXPECT_EQ(RunInChild([&] { return ClientChecks(first.substr(6)); }), 0);

    // The write reached the service's board.
    char request[64];
    std::snprintf(request, sizeof request, "T:FlashRead:HWHANDLE:100:%x:%zu", kWriteAddress, kWriteLength);
    EXPECT_EQ(Nanocat(request), "T:ACK:" + Hex(TestBytes()));
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
}

// The camera's bootstrap register Standard, read over the control channel of
// link 0 by a process that shares the board with the service: the service's
// board model is its own, so the camera's acknowledge arrives in this
// process's receive FIFO, and this process serves it for the link it locked.
int ReadsTheCameraOnItsLink() {
    VNHW_Initialize(nullptr);
    uint32_t productIds[8] = {};
    VNHWHANDLE handle = INVALID_VNHWHANDLE;
    if (VNHW_Scan(productIds, 8, nullptr, 0) < 1 || VNHW_Open(0, &handle, false, 0) != HW_OK) return 1;
    bool shared = false;
    if (VNHW_IsInterProcessSharingSupported(handle, &shared) != HW_OK || !shared) return 2;
    uint32_t link = 1;
    if (VNHW_LockLinksToProcess(handle, &link) != HW_OK || link != 1) return 3;
    uint8_t bytes[4] = {};
    constexpr uint32_t kAnyBurst = 0xFFFFFFFF;
    const VNHWSTATUS read = VNHW_RemotePortTransfer(handle, 0, DEVICE_STANDARD_REG, bytes, sizeof bytes, kAnyBurst,
                                                    CxpTransferTimeout(1000), DeviceToHost, true, nullptr);
    const uint32_t standard = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    VNHW_UnlockLinksFromProcess(handle, link);
    VNHW_Close(handle);
    if (read != HW_OK) return 4;
    return standard == CXP_STANDARD_MAGIC ? 0 : 5;
}

TEST(ServiceBoards, AProcessBesideTheServiceReachesTheCameraOnALinkItLocked) {
    ServiceTest::Configure(ServiceTest::kSharedDemoBoard);
    ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    EXPECT_EQ(RunInChild(ReadsTheCameraOnItsLink), 0);
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
}

// A copy of the program beside its own copy of the board descriptor, so
// that a test can take the descriptor away.
struct ProgramCopy {
    ProgramCopy() {
        namespace fs = std::filesystem;
        const fs::path built(VNSERVICE_PROGRAM);
        folder = ServiceTest::LogFolder() + "/bin";
        fs::create_directories(folder);
        program = folder + "/VNService";
        descriptor = folder + "/VNHWLib_0xface0200.json";
        fs::copy_file(built, program, fs::copy_options::overwrite_existing);
        fs::copy_file(built.parent_path() / "VNHWLib_0xface0200.json", descriptor,
                      fs::copy_options::overwrite_existing);
    }
    std::string folder;
    std::string program;
    std::string descriptor;
};

TEST(ServiceBoards, BoardThatDoesNotReopenLeavesTheService) {
    ServiceTest::Configure();
    ProgramCopy copy;
    ServiceProcess service({}, copy.program);
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    const std::string sharing = std::string("T:IsInterprocessSupported:PCI:") + ServiceTest::kDemoPciKey;
    EXPECT_EQ(Nanocat(sharing), "T:NACK:");  // found, not shared
    EXPECT_EQ(Nanocat("T:Suspend:"), "T:ACK:");

    // Without its descriptor the board does not open again.
    std::filesystem::remove(copy.descriptor);
    EXPECT_EQ(Nanocat("T:ResumeSuspend:"), "T:ACK:");
    EXPECT_EQ(Nanocat("T:IsSuspended:"), "T:NACK:");
    EXPECT_EQ(Nanocat(sharing), std::string("T:NACK:PCIADDRESS ") + ServiceTest::kDemoPciKey + " not found");
    EXPECT_EQ(Nanocat("T:DDR_PN_READ:HWHANDLE:100"), "T:NACK:VNHW_GetDDRPartNumber() failed");
    EXPECT_EQ(Nanocat("T:PoCxpCmdGetAdcReadouts:"), "T:NACK:");
    EXPECT_NE(service.LogText().find("[440]: Couldn't open device #0"), std::string::npos);
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
}

TEST(ServiceBoards, ResumeThatAsksForARestartLeavesTheServiceSuspended) {
    ServiceTest::Configure();
    ServiceTest::SetBool(VNSettings::FT_CONF, "VNService.RestartOnResume", true);
    ServiceTest::SetBool(VNSettings::FT_DEBUG, "VNService.Windows.ResumeProcOn-PBT_APMRESUMESUSPEND", true);
    ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    EXPECT_NE(service.LogText().find("[155]: 'ResumeProcOn-PBT_APMRESUMEAUTOMATIC' is 'true'"), std::string::npos);

    EXPECT_EQ(Nanocat("T:ResumeSuspend:"), "T:ACK:");  // not suspended: nothing to restart
    EXPECT_EQ(Nanocat("T:Suspend:"), "T:ACK:");
    EXPECT_EQ(Nanocat("T:ResumeSuspend:"), "T:NACK:");
    EXPECT_EQ(Nanocat("T:IsSuspended:"), "T:ACK:");
    EXPECT_NE(service.LogText().find("cannot restart itself"), std::string::npos);
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(), 0) << service.Output();
}

}  // namespace
}  // namespace ServiceBoards_test
