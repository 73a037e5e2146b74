// The rules and reflectors that keep a CoaXPress grabber in step with its
// cameras: on the camera's port (device information from the detection
// record, ConnectionReset, VersionUsed) and on the grabber's port (link
// speed, FEC counters, the power register while the service monitors).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "GCException.h"
#include "VNHWControllerAccess.h"
#include "core/StatusCodes.h"
#include "TranscieverReconfigControllerAltera.h"
#include "blocks/SimTransceiverReconfigBlock.h"
#include "cameras/PoCXPRules.h"
#include "ports/CameraLinkRules.h"
#include "ports/GrabberLinkReflectors.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

namespace CxpPortRules_test {
namespace {

using namespace CxpGrabberTest;

constexpr uint64_t kVersionUsedRegister = 0x4048;
constexpr uint64_t kConnectionResetRegister = 0x4000;
// Registers of a link's channel in the host core, read through ChannelControl to see what a write
// on a port did to the hardware.
constexpr uint32_t kVersionUsedChannelRegister = 0xC4;
constexpr uint32_t kSpeedChannelRegister = 4;
// With this as its answer code the camera refuses each transfer, so an access that still succeeds
// was answered without asking it.
constexpr uint8_t kAckInvalidAddress = 0x40;

// One opened camera on links 2 and 3. Links 0 and 1 stay without a camera, so tests can check that
// a rule leaves them alone or use them for the grabber's own features.
class CxpPortRules : public CxpGrabber {
protected:
    void SetUp() override {
        CxpGrabber::SetUp();
        // A fatal failure or a skip in the base only ends the base's SetUp. Without this check the
        // code below would use links that may not be set.
        if (IsSkipped() || HasFatalFailure()) return;
        camera = TwoLinkCamera("Rule Camera");
        Plug(2, camera);
        handle = ScanOne();
        ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
        port = Record().cameras[0].port.get();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override {
        // The camera is closed before the base closes the grabber it belongs to.
        if (!IsSkipped()) VNFG_CameraClose(handle);
        CxpGrabber::TearDown();
    }
    // The camera's registers are big-endian and the port moves raw bytes, so the value is swapped
    // first: 0x00030000 goes out as the bytes 00 03 00 00.
    void WriteBigEndian(uint64_t address, uint32_t value) {
        const uint32_t raw = __builtin_bswap32(value);
        port->Write(&raw, static_cast<int64_t>(address), sizeof raw);
    }
    uint32_t ChannelControl(uint32_t link, uint32_t reg) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_ChannelControlRead(Record().hwHandle, link, reg, &value));
        return value;
    }

    std::shared_ptr<SimCxpCamera> camera;
    CAMHANDLE handle = 0;
    // Borrowed from the grabber's record of the camera, which owns it; not to be used once the
    // camera is closed.
    VN_GenApi_Transport_Abstract* port = nullptr;
};

TEST_F(CxpPortRules, DeviceInformationComesFromTheDetectionRecordWithoutATransfer) {
    // The camera's register now differs from what the scan saw, so the old name can only come from
    // the record.
    WriteText(*camera, kModelName, "Renamed Since Scan");
    camera->SetAnswerCode(kAckInvalidAddress);  // any transfer would now fail
    char model[32] = {};
    port->Read(model, static_cast<int64_t>(kModelName), sizeof model);
    EXPECT_STREQ(model, "Rule Camera");
    char other[4];
    // The counterpart: this address is not answered from the record, and its failure shows that
    // the answer code really stops transfers.
    EXPECT_THROW(port->Read(other, 0x2010, sizeof other), GenICam::GenericException) << "0x2010 goes to the camera";
    camera->SetAnswerCode(std::nullopt);
}

TEST_F(CxpPortRules, ConnectionResetOfZeroWritesNothing) {
    camera->SetAnswerCode(kAckInvalidAddress);
    // A write passed on to the camera would be refused and throw.
    EXPECT_NO_THROW(WriteBigEndian(kConnectionResetRegister, 0));
    camera->SetAnswerCode(std::nullopt);
}

TEST_F(CxpPortRules, VersionUsedSwitchesTheCamerasLinksOnly) {
    // Link 0 has no camera here; its value is kept to show that the switch passes it by.
    const uint32_t other = ChannelControl(0, kVersionUsedChannelRegister);
    WriteBigEndian(kVersionUsedRegister, 0x00010001);
    EXPECT_EQ(camera->Register(kVersionUsedRegister), 0x00010001u) << "the camera is written first";
    // Version 0x00010001 is written as 2 to the channel register of both links of the camera.
    EXPECT_EQ(ChannelControl(2, kVersionUsedChannelRegister), 2u);
    EXPECT_EQ(ChannelControl(3, kVersionUsedChannelRegister), 2u);
    EXPECT_EQ(ChannelControl(0, kVersionUsedChannelRegister), other);
    uint32_t read = 0;
    port->Read(&read, static_cast<int64_t>(kVersionUsedRegister), sizeof read);
    EXPECT_EQ(__builtin_bswap32(read), 0x00010001u) << "reads come from the camera";

    // An unknown version reaches the camera, then fails the access; the
    // grabber is left as it was.
    EXPECT_THROW(WriteBigEndian(kVersionUsedRegister, 0x00030000), GenICam::GenericException);
    // The camera is written before the version is checked and is not set back, so after the
    // exception it holds 0x00030000 while the links keep the 2 from before.
    EXPECT_EQ(camera->Register(kVersionUsedRegister), 0x00030000u);
    EXPECT_EQ(ChannelControl(2, kVersionUsedChannelRegister), 2u);
}

TEST_F(CxpPortRules, GrabberLinkSpeedWritesTheWholeWordAndReadsItsSpeed) {
    // The selector decides which link the features below act on, so it has to be set first.
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "ConnectionChannelSelector", 1, true), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "ConnectionSpeed", 0x00010005), FGSTATUS_OK);
    EXPECT_EQ(ChannelControl(1, kSpeedChannelRegister), 0x00010005u);
    // The register holds 0x00010005, but a read gives its lower half only.
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "ConnectionSpeed"), 0x0005);
}

// The board's transceivers count the packets of each link that forward error
// correction met; a controller without counters refuses the read, and the
// counters are read-only.
TEST_F(CxpPortRules, FecCountersReadTheTransceiversAndRefuseWrites) {
    const std::shared_ptr<SimTransceiverReconfigBlock> transceivers = SimTransceiverReconfigBlockOf(Sim());
    ASSERT_TRUE(transceivers) << "the simulated CoaXPress grabber's transceivers count";
    // Link 1 gets 0x00010203 corrected and 9 corrupted packets. The differing bytes of the first
    // value would show a wrong byte order.
    transceivers->SetCounters(1, 0x00010203, 9);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "ConnectionChannelSelector", 1, true), FGSTATUS_OK);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "ConnectionFECCorrectedPackets"), 0x00010203);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "ConnectionFECCorruptedPackets"), 9);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "ConnectionChannelSelector", 0, true), FGSTATUS_OK);
    EXPECT_EQ(GetGrabberValueInt(kGrabber, "ConnectionFECCorruptedPackets"), 0) << "a clean link counts nothing";

    VNHW_HANDLE_STRUCT& board = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(Record().hwHandle)];
    // The shared pointer keeps the counting controller alive while another one takes its place on
    // the board; it has to go back before the fixture closes the grabber.
    const std::shared_ptr<TranscieverReconfigController> kept = board.transceiverController;
    board.transceiverController = std::make_shared<TranscieverReconfigController>(board);
    int64_t value = 0;
    EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, "ConnectionFECCorrectedPackets", &value), FGSTATUS_GENICAM_EXCEPTION)
        << "transceivers without counters cannot answer";
    board.transceiverController = kept;

    GenApi::CRegisterPtr corrupted(Record().nodes._GetNode("ConnectionFECCorruptedPackets"));
    ASSERT_TRUE(corrupted.IsValid());
    const uint32_t one = 1;
    // Writes through the transport and not through the node, so the refusal comes from the port's
    // rule and not from the node's access mode.
    EXPECT_THROW(Record().device->RegistersTransport()->Write(&one, corrupted->GetAddress(), sizeof one),
                 GenICam::GenericException)
        << "the counters are read-only";
}

// Accesses of 1 to 3 bytes at the registers that rules and reflectors answer
// move only their bytes (each buffer is exactly as long as its access): a
// write gives the word of those bytes, a read the word's first bytes.
TEST_F(CxpPortRules, AccessesShorterThanAWordMoveOnlyTheirBytes) {
    VN_GenApi_Transport_Abstract& grabberPort = *Record().device->RegistersTransport();
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "ConnectionChannelSelector", 1, true), FGSTATUS_OK);
    GenApi::CRegisterPtr speed(Record().nodes._GetNode("ConnectionSpeed"));
    GenApi::CRegisterPtr throttling(Record().nodes._GetNode("CxpHeartbeatsThrottling"));
    ASSERT_TRUE(speed.IsValid() && throttling.IsValid());
    // The vector is passed at its own size, so nothing valid lies behind the bytes of the access.
    const auto write = [](VN_GenApi_Transport_Abstract& to, int64_t address, std::vector<uint8_t> bytes) {
        to.Write(bytes.data(), address, static_cast<int64_t>(bytes.size()));
    };
    const auto read = [](VN_GenApi_Transport_Abstract& from, int64_t address, std::size_t length) {
        // The fill value gives away bytes that the read did not set: they stay 0xEE and fail the
        // comparison.
        std::vector<uint8_t> bytes(length, 0xEE);
        from.Read(bytes.data(), address, static_cast<int64_t>(length));
        return bytes;
    };
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "ConnectionSpeed", 0x00010005), FGSTATUS_OK);
    // 0x00010005 lies in memory as 05 00 01 00, so a one-byte read gives 05.
    EXPECT_EQ(read(grabberPort, speed->GetAddress(), 1), std::vector<uint8_t>{0x05}) << "the speed's first byte";
    write(grabberPort, speed->GetAddress(), {0x05});
    // The missing bytes count as zero and are not merged with the old word: 0x00010005 becomes
    // 0x00000005, losing its upper half.
    EXPECT_EQ(ChannelControl(1, kSpeedChannelRegister), 0x00000005u) << "the word of the one byte";
    write(grabberPort, throttling->GetAddress(), {0x03, 0x00});
    // Two bytes written, 03 00, make the word 0x00000003, whose first three bytes are 03 00 00.
    EXPECT_EQ(read(grabberPort, throttling->GetAddress(), 3), (std::vector<uint8_t>{0x03, 0x00, 0x00}));
    // The fixture runs without the service, so neither bit of the monitoring register is set.
    EXPECT_EQ(read(grabberPort, kPoCXPAutoActivateAddress, 1), std::vector<uint8_t>{0x00});

    camera->SetAnswerCode(kAckInvalidAddress);
    EXPECT_NO_THROW(write(*port, kConnectionResetRegister, {0x00})) << "a reset of zero, without a transfer";
    camera->SetAnswerCode(std::nullopt);

    // The FEC counters, with transceivers that count: link 0's corrupted
    // packets 0x04030201, one byte per register, most significant last here.
    VNHW_HANDLE_STRUCT& board = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(Record().hwHandle)];
    const std::shared_ptr<TranscieverReconfigController> kept = board.transceiverController;
    board.transceiverController =
        std::make_shared<TranscieverReconfigControllerAltera>(board, Json::Value(Json::objectValue));
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t word = i + 1;
        // The four registers get 1, 2, 3 and 4, which the controller joins to 0x04030201, the
        // first register giving the lowest byte. A two-byte read of that word gives 01 02.
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(Record().hwHandle, 0, 0x60380 + 4 * i, &word, 4));
    }
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "ConnectionChannelSelector", 0, true), FGSTATUS_OK);
    GenApi::CRegisterPtr corrupted(Record().nodes._GetNode("ConnectionFECCorruptedPackets"));
    ASSERT_TRUE(corrupted.IsValid());
    EXPECT_EQ(read(grabberPort, corrupted->GetAddress(), 2), (std::vector<uint8_t>{0x01, 0x02}));
    board.transceiverController = kept;
}

// A camera that stops answering: the hardware layer's time-out (0x1007)
// comes back from the device's transfer as 0x83001007.
TEST_F(CxpPortRules, ATimedOutTransferCarriesTheHardwareStatus) {
    // 10,000,000 ns / 8 ns = 1,250,000 ticks, well below the fixture's 200 ms command time-out, so
    // the silent read ends soon.
    constexpr uint32_t kTenMilliseconds = 10000000 / 8;  // in the transfer's 8 ns units
    camera->SetSilent(UINT32_MAX);
    uint8_t bytes[4] = {};
    EXPECT_EQ(Record().device->RemotePortRead(2, kModelName, bytes, sizeof bytes, true, 512, kTenMilliseconds),
              0x83001007u);
    // The same read is repeated with the camera answering, which shows that the time-out leaves
    // the link usable.
    camera->SetSilent(0);
    EXPECT_EQ(Record().device->RemotePortRead(2, kModelName, bytes, sizeof bytes, true, 512, kTenMilliseconds), 0u)
        << "answers again";
}

// Each reflector hands back the failure of the hardware call it makes.
TEST(GrabberLinkReflectorStatus, FailuresOfTheHardwareCallsAreAnswered) {
    // No board is open under this handle, so each hardware call fails; the reflectors are made
    // directly and need no fixture.
    const VNHWHANDLE closed(0x107);
    uint32_t value = 5;
    ConnectionSpeedAddressReflector speed(0x10000, closed, 0);
    EXPECT_NE(speed.ReflectWrite(&value, 0, 4), FGSTATUS_OK);
    EXPECT_NE(speed.ReflectRead(&value, 0, 4), FGSTATUS_OK);
    CoaXPressConnectionSpeedAddressReflector cxpSpeed(0x10000, closed, 0);
    // Here the exact status is checked, where the reflectors around it are only required not to
    // report success.
    EXPECT_EQ(cxpSpeed.ReflectWrite(&value, 0, 4), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(cxpSpeed.ReflectRead(&value, 0, 4), FGSTATUS_UNKNOWN_HANDLE);
    CoaXPressHeartbeatsThrottlingAddressReflector throttling(0x10000, closed);
    EXPECT_NE(throttling.ReflectWrite(&value, 0, 4), FGSTATUS_OK);
    EXPECT_NE(throttling.ReflectRead(&value, 0, 4), FGSTATUS_OK);
    CofFECAddressFirewallRule fec(closed, TranscieverReconfigController::Corrected, 0);
    EXPECT_EQ(fec.ReadAction(&value, 0, 4), AbstractAddressAccessRule::Error);
    // The value is still the 5 it started with, so the failed reflector reads above, which share
    // the variable, have not changed it either.
    EXPECT_EQ(value, 5u) << "the buffer stays untouched";
    EXPECT_EQ(fec.WriteAction(&value, 0, 4), AbstractAddressAccessRule::Error);
    CameraCxpVersionUsedReflector version(0x10100);
    // A version that the reflector accepts, in the camera's byte order, so the failure below is
    // due to the camera not being open and not to the version.
    const uint32_t used = __builtin_bswap32(0x00010001u);
    EXPECT_EQ(version.ReflectWrite(&used, 0x4048, 4), FGSTATUS_FACILITY_DISABLED) << "no open camera";
    EXPECT_NE(version.ReflectRead(&value, 0x4048, 4), FGSTATUS_OK);
}

}  // namespace
}  // namespace CxpPortRules_test
