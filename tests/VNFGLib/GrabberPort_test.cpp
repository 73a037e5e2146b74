// The grabber and camera register port: routing of grabber logical addresses,
// the demo grabber's simulated registers, rules, reflectors, the address echo
// and the camera route.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ControllerTestSupport.h"
#include "PortTestSupport.h"
#include "cameras/CameraRegisters.h"
#include "PulseMessageController.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "ports/VN_GenApi_Transport.h"

namespace GrabberPort_test {
namespace {

using PortTest::FailureOf;
using PortTest::GrabberPortTest;

// A refused access leaves by exception, so the 0 set here is not a failure value. Tests that
// expect a refusal wrap the call in FailureOf.
uint32_t Read32(VN_GenApi_Transport& port, int64_t address) {
    uint32_t value = 0;
    port.Read(&value, address, 4);
    return value;
}

void Write32(VN_GenApi_Transport& port, int64_t address, uint32_t value) { port.Write(&value, address, 4); }

// Looks into the virtual image by byte offset without going through the port, so routing, rules
// and reflectors cannot colour the result. Tests use it to tell where a write really landed. The
// memcpy keeps the read valid for an offset of any alignment.
uint32_t ImageWord(const VN_GenApi_Transport& port, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, port.VirtualImage() + offset, sizeof(value));
    return value;
}

// A reflector that answers reads with a value and records writes.
class RecordingReflector : public AbstractAddressReflector {
public:
    // With replaces set, the port hands a write to the reflector in place of storing it; otherwise
    // the reflector is called after the store. A status other than FGSTATUS_OK makes the port
    // throw with that status in its text.
    explicit RecordingReflector(bool replaces = false, uint32_t status = FGSTATUS_OK) : m_status(status) {
        ReplacesWrite = replaces;
    }
    uint32_t ReflectWrite(const void* buffer, long address, long length) override {
        ++writes;
        // Copies four bytes whatever the length, so tests must write at least four bytes to an
        // address that has this reflector.
        std::memcpy(&lastWritten, buffer, sizeof(lastWritten));
        lastAddress = address;
        lastLength = length;
        return m_status;
    }
    uint32_t ReflectRead(void* buffer, long, long) override {
        ++reads;
        std::memcpy(buffer, &answer, sizeof(answer));
        return m_status;
    }

    // Differs from the values the tests write, so a read answered by the reflector cannot be
    // mistaken for one served from the image.
    uint32_t answer = 0xFEEDBEEF;
    uint32_t lastWritten = 0;
    long lastAddress = 0;
    long lastLength = 0;
    int reads = 0;
    int writes = 0;

private:
    uint32_t m_status;
};

// Gives the same answer for reads and writes. For Handled the rule has to supply the data itself,
// so a four-byte read yields 0x77777777, while a handled write is simply dropped.
class FixedRule : public AbstractAddressAccessRule {
public:
    explicit FixedRule(Action action) : m_action(action) {}
    Action ReadAction(void* buffer, long, long) override {
        if (m_action == Handled) std::memset(buffer, 0x77, 4);
        return m_action;
    }
    Action WriteAction(const void*, long, long) override { return m_action; }

private:
    Action m_action;
};

// ---- routing ------------------------------------------------------------------

TEST_F(GrabberPortTest, CapabilitiesLieAtTheStartOfTheVirtualImage) {
    // The two arguments become the 64-bit words at image offsets 0 and 8, which makes 5 and 9
    // handy markers in later tests for an untouched start of the image.
    auto port = MakePort(5, 9);
    uint64_t value = 0;
    // In a logical address bit 31 is set, bits 30 to 28 choose the space and the low 28 bits are
    // the offset. 0xC0000008 is thus space 4, offset 8, and 0x80000008 is space 0 with the same
    // offset.
    port->Read(&value, 0xC0000000, 8);
    EXPECT_EQ(5u, value);
    port->Read(&value, 0xC0000008, 8);
    EXPECT_EQ(9u, value);
    // The debug space reaches the same image.
    port->Read(&value, 0x80000008, 8);
    EXPECT_EQ(9u, value);
}

TEST_F(GrabberPortTest, VirtualAndHardwareSpacesLandInTheImageAndInBar0) {
    // With this board id, writes to the hardware space reach BAR 0. The demo board that other
    // tests use would keep this one in the image. The board is set before the port is made.
    UseBoard(0x1234, 0);
    auto port = MakePort();
    Write32(*port, 0xC0001000, 0x12345678);
    EXPECT_EQ(0x12345678u, ImageWord(*port, 0x1000));
    EXPECT_EQ(0u, Bar0(0x1000));
    Write32(*port, 0xA0001000, 0xABCD0001);
    EXPECT_EQ(0xABCD0001u, Bar0(0x1000));
    // Both spaces were written at offset 0x1000, so reading the first value back shows that they
    // do not share storage.
    EXPECT_EQ(0x12345678u, Read32(*port, 0xC0001000));
    SetBar0(0x1004, 0x600D);
    EXPECT_EQ(0x600Du, Read32(*port, 0xA0001004));
    // The upper 32 bits of an address play no part.
    EXPECT_EQ(0x12345678u, Read32(*port, 0x77000000C0001000));
}

TEST_F(GrabberPortTest, AddressZeroAndTheExternalPortDoNothing) {
    auto port = MakePort(5, 9);
    uint32_t value = 0xCAFE;
    // 0x100000000 counts as address zero because its low 32 bits are zero. The two 0xE addresses
    // lie in space 6, the external port. None of the four throws, and the buffer keeps 0xCAFE.
    for (int64_t address : {int64_t{0}, int64_t{0x100000000}, int64_t{0xE0000000}, int64_t{0xE0000004}}) {
        port->Read(&value, address, 4);
        EXPECT_EQ(0xCAFEu, value);
        port->Write(&value, address, 4);
    }
    // Offset 0 still holds the capability 5 and offset 4 its upper half, so the writes of 0xCAFE
    // to address zero were dropped and not stored at the start of the image.
    EXPECT_EQ(5u, ImageWord(*port, 0));
    EXPECT_EQ(0u, ImageWord(*port, 4));
    // A write to address 0 ends before any reflector.
    auto reflector = std::make_shared<RecordingReflector>();
    ASSERT_EQ(FGSTATUS_OK, port->InstallAddressReflector(0, reflector));
    port->Write(&value, 0, 4);
    EXPECT_EQ(0, reflector->writes);
}

// One access the port must refuse in both directions. The length is signed and 64 bits wide so
// that a case can pass a negative or a huge one; readText is the full text expected for the read.
struct FailureCase {
    const char* name;
    int64_t address;
    int64_t length;
    const char* readText;
};

class GrabberPortFailures : public GrabberPortTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GrabberPortFailures, ThrowTheAddressAndStatus) {
    const FailureCase& c = GetParam();
    auto port = MakePort(5, 9);
    // A length of 4 gets a buffer of 4 bytes; -4 and INT64_MAX get 8. The port therefore has to
    // refuse those lengths before it touches the buffer, which the comparison with the 0xAB copy
    // confirms.
    std::vector<uint8_t> buffer(c.length > 0 && c.length < 64 ? c.length : 8, 0xAB);
    const std::vector<uint8_t> before = buffer;
    EXPECT_EQ(c.readText, FailureOf([&] { port->Read(buffer.data(), c.address, c.length); }));
    std::string writeText = c.readText;
    // The write text differs from the read text only in these 12 characters, so each case spells
    // out one message.
    writeText.replace(writeText.find("reading from"), 12, "writing to");
    EXPECT_EQ(writeText, FailureOf([&] { port->Write(buffer.data(), c.address, c.length); }));
    EXPECT_EQ(before, buffer);
    EXPECT_EQ(5u, ImageWord(*port, 0));
}

// The reported address depends on where routing stops. With bit 31 clear it is unchanged; in an
// unserved space only bit 31 is taken off, so 0x90000010 gives 0x10000010; in a served space the
// offset alone remains, so 0xAF000000 gives 0xf000000. 0xC010FFFD fails because its four bytes
// would end at 0x110001, one byte past the image.
INSTANTIATE_TEST_SUITE_P(
    Routing, GrabberPortFailures,
    ::testing::Values(
        FailureCase{"Bit31Clear", 0x40000000, 4, "Error reading from address 0x40000000, status 0xffff"},
        FailureCase{"Space1", 0x90000010, 4, "Error reading from address 0x10000010, status 0xffff"},
        FailureCase{"Space7", 0xF0000000, 4, "Error reading from address 0x70000000, status 0xffff"},
        FailureCase{"DebugSpaceLastWord", 0x8010FFFC, 4, "Error reading from address 0x10fffc, status 0xffff"},
        FailureCase{"VirtualSpaceBeyondTheImage", 0xC010FFFD, 4, "Error reading from address 0x10fffd, status 0xffff"},
        FailureCase{"NegativeLength", 0xC0000000, -4, "Error reading from address 0x0, status 0xffff"},
        FailureCase{"LengthThatWouldWrap", 0xC0000010, INT64_MAX, "Error reading from address 0x10, status 0xffff"},
        FailureCase{"HardwareBeyondBar0", 0xAF000000, 4, "Error reading from address 0xf000000, status 0xffff"}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

TEST_F(GrabberPortTest, LastWordOfTheImageIsVirtualOnly) {
    auto port = MakePort();
    // The four bytes end exactly at offset 0x110000, so they still fit. The same offset through
    // the debug space is refused, as the DebugSpaceLastWord case shows.
    Write32(*port, 0xC010FFFC, 0x4242);
    EXPECT_EQ(0x4242u, Read32(*port, 0xC010FFFC));
}

// ---- virtual registers ----------------------------------------------------------

TEST_F(GrabberPortTest, SpeedControlDataReachesTheChannelsRegister) {
    // Keeps the pointers under their recording type, so the test can look at what each channel
    // received after the record has taken them.
    std::vector<std::shared_ptr<PortTest::RecordingSpeedChannel>> channels;
    for (unsigned c = 0; c < 4; ++c) {
        channels.push_back(std::make_shared<PortTest::RecordingSpeedChannel>(c));
        Record().speedConfigChannels.push_back(channels.back());
    }
    auto port = MakePort();
    // Offset 0x2020 selects the channel and 0x2024 the register; an access to 0x2028 then goes to
    // that pair. The answer 0x307 carries channel 3 in its second byte and register 7 in the low
    // byte.
    Write32(*port, 0xC0002020, 3);
    Write32(*port, 0xC0002024, 7);
    EXPECT_EQ(0x307u, Read32(*port, 0xC0002028));
    Write32(*port, 0xC0002028, 0x99);
    ASSERT_EQ(1u, channels[3]->writes.size());
    EXPECT_EQ(7u, channels[3]->writes[0].reg);
    EXPECT_EQ(0x99u, channels[3]->writes[0].value);
    // The data word went to the channel alone; the image keeps no copy that a later read could
    // return by mistake.
    EXPECT_EQ(0u, ImageWord(*port, 0x2028));
    // A missing channel reads as 0.
    Write32(*port, 0xC0002020, 9);
    EXPECT_EQ(0u, Read32(*port, 0xC0002028));
}

// Replaces the reset with a counter, so the test sees how often the port asks for one without the
// base class's reset running.
class CountingPulseController : public PulseMessageController {
public:
    explicit CountingPulseController(VNHW_HANDLE_STRUCT& record)
        : PulseMessageController(0xFFFFFFFF, 0xFFFFFFFF, record, Json::Value()) {}
    void resetConfig() override { ++resets; }
    int resets = 0;
};

TEST_F(GrabberPortTest, PulseMessageRegisterResetsTheControllerAndStores) {
    auto controller = std::make_shared<CountingPulseController>(Record());
    // The record's own controller is kept and put back at the end. The checks in between are
    // EXPECT, which carry on after a mismatch, so a wrong count does not skip the restore.
    std::shared_ptr<PulseMessageController> saved = Record().pulseMessageController;
    Record().pulseMessageController = controller;
    auto port = MakePort();
    Write32(*port, 0xC0003000, 0x21);
    EXPECT_EQ(1, controller->resets);
    EXPECT_EQ(0x21u, Read32(*port, 0xC0003000));
    // The count is still 1 after the read: a write resets the controller, a read does not.
    EXPECT_EQ(1, controller->resets);
    Record().pulseMessageController = saved;
}

TEST_F(GrabberPortTest, FilterPageIsTheDecodersFilterBitOnCameraLinkHS) {
    UseBoard(kDemoPid, 1);
    auto port = MakePort();
    // Camera 1 (page 2), filter entry 17: bit 1 of word 1 of decoder 1.
    Write32(*port, 0xC0020050, 17);
    // Bit 15 is set beforehand to show that the port changes one bit and keeps the rest: 0x8000
    // becomes 0x8002 and then 0x8000 again.
    SetBar0(0x409104, 0x8000);
    Write32(*port, 0xC0020054, 1);
    EXPECT_EQ(0x8002u, Bar0(0x409104));
    EXPECT_EQ(0u, ImageWord(*port, 0x20054));
    EXPECT_EQ(1u, Read32(*port, 0xC0020054));
    Write32(*port, 0xC0020054, 0);
    EXPECT_EQ(0x8000u, Bar0(0x409104));
    EXPECT_EQ(0u, Read32(*port, 0xC0020054));
}

TEST_F(GrabberPortTest, FilterPageIsPlainStorageOnCoaXPress) {
    // The fixture's default board is the CoaXPress one. Page 3 with entry 17 would map to decoder
    // 2, at 0x40A104, so that word staying 0 shows the value went to the image only.
    auto port = MakePort();
    Write32(*port, 0xC0030050, 17);
    Write32(*port, 0xC0030054, 1);
    EXPECT_EQ(1u, ImageWord(*port, 0x30054));
    EXPECT_EQ(0u, Bar0(0x40A104));
}

// ---- hardware space -------------------------------------------------------------

TEST_F(GrabberPortTest, DemoGrabberSimulatesItsLowRegisters) {
    auto port = MakePort();
    Write32(*port, 0xA0000000, 1);
    Write32(*port, 0xA0000080, 0x55);
    // The offset works out to 0x500 and not 0x80, so the simulated low registers stay clear of the
    // capabilities at the start of the image. The port translates back on reads.
    EXPECT_EQ(0x55u, ImageWord(*port, 0x400 + 0x80 * 2));
    EXPECT_EQ(0x55u, Read32(*port, 0xA0000080));
    EXPECT_EQ(0u, Bar0(0x80));

    // Nothing was written to this register, yet it reads with all 64 bits set. Starting from 0
    // exposes a read that fills only one half.
    uint64_t lineSelectors = 0;
    port->Read(&lineSelectors, 0xA0000028, 8);
    EXPECT_EQ(~uint64_t{0}, lineSelectors);

    // One word moves whatever the length, and no more than the buffer holds.
    uint16_t half = 0;
    Write32(*port, 0xA0000010, 0x12345678);
    port->Read(&half, 0xA0000010, 2);
    // The two bytes are the low half of the stored word, as the machine is little-endian.
    EXPECT_EQ(0x5678u, half);
}

TEST_F(GrabberPortTest, DemoGrabberKeepsHigherWritesInTheImageAndReadsTheBoard) {
    auto port = MakePort();
    // On the demo board writes and reads part ways above the low registers: the write stays in the
    // image while a read fetches from BAR 0. A written value therefore does not read back; 0x77 is
    // stored, but 0x88 comes from the board.
    Write32(*port, 0xA0002000, 0x77);
    EXPECT_EQ(0x77u, ImageWord(*port, 0x2000));
    EXPECT_EQ(0u, Bar0(0x2000));
    SetBar0(0x2000, 0x88);
    EXPECT_EQ(0x88u, Read32(*port, 0xA0002000));
    // Beyond the image the board's BAR 0 serves, as on a real board.
    Write32(*port, 0xA0400000, 0x99);
    EXPECT_EQ(0x99u, Bar0(0x400000));
}

TEST_F(GrabberPortTest, IOCapabilityReadsCarryTheForcedBits) {
    UseBoard(0x1234, 0);
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "ForcedIOControllerCapabilities", 0x100);
    auto port = MakePort();
    // Set back at once so that later tests do not inherit it. The read below still carries 0x100,
    // so the port took the setting when it was made.
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "ForcedIOControllerCapabilities", 0);
    SetBar0(0x38, 0x3);
    SetBar0(0x3C, 0x4);
    // The four-byte read gives 0x3 | 0x100. The eight-byte read below returns the two registers as
    // they are, 0x4 in the upper half and 0x3 in the lower, without the forced bit.
    EXPECT_EQ(0x103u, Read32(*port, 0xA0000038));
    uint64_t wide = 0;
    port->Read(&wide, 0xA0000038, 8);
    EXPECT_EQ(0x400000003u, wide);
}

// ---- rules, reflectors, echo ------------------------------------------------------

TEST_F(GrabberPortTest, RuleAnswersDecideTheAccess) {
    auto port = MakePort();
    // Stored before the rule goes in, so the last check can show that the refused write of 2 left
    // it alone.
    Write32(*port, 0xC0000100, 0x1111);
    port->InstallAddressFirewallRule(0xC0000100, std::make_shared<FixedRule>(AbstractAddressAccessRule::Error));
    port->InstallAddressFirewallRule(0xC0000104, std::make_shared<FixedRule>(AbstractAddressAccessRule::Convert));
    port->InstallAddressFirewallRule(0xC0000108, std::make_shared<FixedRule>(AbstractAddressAccessRule::Handled));
    // A refusal by a rule names the full logical address, unlike a routing failure, which has
    // already cut it down. Error gives status 0x1400 and Convert 0x1401.
    EXPECT_EQ("Error reading from address 0xc0000100, status 0x1400", FailureOf([&] { Read32(*port, 0xC0000100); }));
    EXPECT_EQ("Error writing to address 0xc0000100, status 0x1400", FailureOf([&] { Write32(*port, 0xC0000100, 2); }));
    EXPECT_EQ("Error reading from address 0xc0000104, status 0x1401", FailureOf([&] { Read32(*port, 0xC0000104); }));
    EXPECT_EQ("Error writing to address 0xc0000104, status 0x1401", FailureOf([&] { Write32(*port, 0xC0000104, 2); }));
    EXPECT_EQ(0x77777777u, Read32(*port, 0xC0000108));
    Write32(*port, 0xC0000108, 5);
    EXPECT_EQ(0u, ImageWord(*port, 0x108));
    EXPECT_EQ(0x1111u, ImageWord(*port, 0x100));
}

TEST_F(GrabberPortTest, GlobalRulesGuardReadsOnly) {
    auto port = MakePort();
    // Installed without an address, the rule applies to reads at any address, while the write to
    // the same port goes through.
    port->InstallAddressFirewallRule(std::make_shared<FixedRule>(AbstractAddressAccessRule::Error));
    Write32(*port, 0xC0000200, 3);
    EXPECT_EQ(3u, ImageWord(*port, 0x200));
    EXPECT_EQ("Error reading from address 0xc0000200, status 0x1400", FailureOf([&] { Read32(*port, 0xC0000200); }));
}

TEST_F(GrabberPortTest, EchoAnswersOneReadWithItsAddress) {
    auto port = MakePort();
    // The rule would refuse the read, so the echoed address also shows that the echo is answered
    // ahead of the rules. It serves one read and switches itself off; the next read meets the rule
    // and throws.
    port->InstallAddressFirewallRule(std::make_shared<FixedRule>(AbstractAddressAccessRule::Error));
    port->SetAddressEcho();
    uint64_t value = 0;
    port->Read(&value, 0xC0000300, 8);
    EXPECT_EQ(0xC0000300u, value);
    EXPECT_FALSE(port->AddressEcho());
    EXPECT_NE("", FailureOf([&] { port->Read(&value, 0xC0000300, 8); }));
    // A short buffer receives its share of the address only.
    port->SetAddressEcho();
    // The second word is a guard: a four-byte read must not spill the upper half of the 64-bit
    // address into it.
    uint32_t words[2] = {0, 0xAAAA};
    port->Read(words, 0xC0000304, 4);
    EXPECT_EQ(0xC0000304u, words[0]);
    EXPECT_EQ(0xAAAAu, words[1]);
}

TEST_F(GrabberPortTest, ReflectorsAnswerReadsAndSeeWrites) {
    auto port = MakePort();
    auto after = std::make_shared<RecordingReflector>();
    auto instead = std::make_shared<RecordingReflector>(true);
    ASSERT_EQ(FGSTATUS_OK, port->InstallAddressReflector(0xC0000400, after));
    ASSERT_EQ(FGSTATUS_OK, port->InstallAddressReflector(0xC0000404, instead));

    // The image still holds 0 at this offset, so the value can come only from the reflector.
    EXPECT_EQ(0xFEEDBEEFu, Read32(*port, 0xC0000400));
    Write32(*port, 0xC0000400, 0x42);
    EXPECT_EQ(0x42u, ImageWord(*port, 0x400));
    EXPECT_EQ(1, after->writes);
    EXPECT_EQ(0x42u, after->lastWritten);
    EXPECT_EQ(0xC0000400, after->lastAddress);
    EXPECT_EQ(4, after->lastLength);

    // For a reflector that replaces the write, the data arrives there and the image word stays 0.
    Write32(*port, 0xC0000404, 0x43);
    EXPECT_EQ(0u, ImageWord(*port, 0x404));
    EXPECT_EQ(0x43u, instead->lastWritten);

    // A failed register write does not reach the reflector.
    ASSERT_EQ(FGSTATUS_OK, port->InstallAddressReflector(0x40000000, after));
    EXPECT_NE("", FailureOf([&] { Write32(*port, 0x40000000, 1); }));
    EXPECT_EQ(1, after->writes);
}

TEST_F(GrabberPortTest, ReflectorFailuresAreAccessErrors) {
    auto port = MakePort();
    // The two statuses differ so that the text tells which reflector failed. The port passes them
    // on as they are.
    auto failing = std::make_shared<RecordingReflector>(false, 0x3007);
    auto failingInstead = std::make_shared<RecordingReflector>(true, 0x201E);
    port->InstallAddressReflector(0xC0000500, failing);
    port->InstallAddressReflector(0xC0000504, failingInstead);
    EXPECT_EQ("Error reading from address 0xc0000500, status 0x3007", FailureOf([&] { Read32(*port, 0xC0000500); }));
    EXPECT_EQ("Error writing to address 0xc0000500, status 0x3007", FailureOf([&] { Write32(*port, 0xC0000500, 9); }));
    // The register stays written.
    EXPECT_EQ(9u, ImageWord(*port, 0x500));
    EXPECT_EQ("Error writing to address 0xc0000504, status 0x201e", FailureOf([&] { Write32(*port, 0xC0000504, 9); }));
}

TEST_F(GrabberPortTest, OwnedReflectorsSeeWritesOnly) {
    auto port = MakePort();
    // Handed over as a raw pointer for the port to own, so the test does not delete it and reads
    // its counters only while the port is alive.
    auto* owned = new RecordingReflector();
    ASSERT_EQ(FGSTATUS_OK, port->InstallAddressReflector(0xC0000600, owned));
    Write32(*port, 0xC0000600, 0x61);
    // Returns the stored 0x61 and not the reflector's answer, since this kind is not asked on
    // reads.
    EXPECT_EQ(0x61u, Read32(*port, 0xC0000600));
    EXPECT_EQ(1, owned->writes);
    EXPECT_EQ(0, owned->reads);
    // A shared reflector at the same address takes precedence on writes.
    auto shared = std::make_shared<RecordingReflector>();
    port->InstallAddressReflector(0xC0000600, shared);
    Write32(*port, 0xC0000600, 0x62);
    EXPECT_EQ(1, owned->writes);
    EXPECT_EQ(1, shared->writes);
}

TEST_F(GrabberPortTest, HardwareLayerFaceReportsStatuses) {
    auto port = MakePort();
    // Through this interface the same accesses report HW_OK or HW_FAILED instead of throwing,
    // which lets the hardware layer call the port.
    IHardwareLogicalRegs& face = *port;
    uint32_t value = 0x31;
    EXPECT_EQ(HW_OK, face.VNHW_Write(&value, 0xC0000700, 4));
    value = 0;
    EXPECT_EQ(HW_OK, face.VNHW_Read(&value, 0xC0000700, 4));
    EXPECT_EQ(0x31u, value);
    EXPECT_EQ(HW_FAILED, face.VNHW_Read(&value, 0x40000000, 4));
    EXPECT_EQ(HW_FAILED, face.VNHW_Write(&value, 0x40000000, 4));

    ASSERT_EQ(HW_OK, VNHW_SetIHardwareLogicalRegs(handle, &face));
    value = 0;
    EXPECT_EQ(HW_OK, VNHW_LogicalRegisterReadByte(handle, 0xC0000700, &value, 4));
    EXPECT_EQ(0x31u, value);
    // Unhooked before the port goes away at the end of the test; otherwise the handle would keep a
    // pointer to a destroyed object.
    VNHW_SetIHardwareLogicalRegs(handle, nullptr);
}

TEST_F(GrabberPortTest, FailuresAreLoggedWithTheirText) {
    // Created before the access so that it catches the message. The count of 1 also shows that a
    // failure is logged once, not at several levels.
    ControllerTest::LogRecords log("GenApi_Transport");
    auto port = MakePort();
    FailureOf([&] { Read32(*port, 0x40000000); });
    EXPECT_EQ(1, log.Count("VN_GenApi_Transport is throwing GenICam::GenericException: 'Error reading from address "
                           "0x40000000, status 0xffff'",
                           Poco::Message::PRIO_ERROR));
}

// ---- camera route ---------------------------------------------------------------

struct CameraTransfers {
    // The transfer interface takes plain function pointers with no context argument, so the canned
    // result and the recorded call have to be static. They outlast a test, so a test that depends
    // on the result sets it first.
    static unsigned int result;
    static unsigned int handle;
    static unsigned long address;
    static unsigned int length;
    static unsigned int Read(unsigned int h, unsigned long a, void* buffer, unsigned int l) {
        handle = h, address = a, length = l;
        // Fills the buffer even when the result is a failure, so a test must judge success by the
        // exception and not by the data.
        std::memset(buffer, 0x5C, l);
        return result;
    }
    static unsigned int Write(unsigned int h, unsigned long a, const void*, unsigned int l) {
        handle = h, address = a, length = l;
        return result;
    }
};
unsigned int CameraTransfers::result = 0;
unsigned int CameraTransfers::handle = 0;
unsigned long CameraTransfers::address = 0;
unsigned int CameraTransfers::length = 0;

class CameraPortTest : public ::testing::Test {
protected:
    // The port member is built before this runs and still uses these functions, so they are looked
    // up at the access and not when the port is made.
    void SetUp() override { set_transport_interfaces(&CameraTransfers::Read, &CameraTransfers::Write); }
    // Puts back the functions that grabber open installs once per process:
    // later tests in this process may open cameras.
    void TearDown() override { set_transport_interfaces(ReadCameraRegsNew, WriteCameraRegsNew); }
    // The handle is passed to the transfer functions unchanged. No grabber record is given, as a
    // camera port does not route to the image or BAR 0.
    std::shared_ptr<VN_GenApi_Transport> port = std::make_shared<VN_GenApi_Transport>(0x10200, nullptr);
};

TEST_F(CameraPortTest, AccessesTravelThroughTheTransferFunctions) {
    EXPECT_TRUE(port->IsCameraPort());
    CameraTransfers::result = 0;
    uint32_t value = 0;
    port->Read(&value, 0x4014, 4);
    EXPECT_EQ(0x5C5C5C5Cu, value);
    EXPECT_EQ(0x10200u, CameraTransfers::handle);
    EXPECT_EQ(0x4014u, CameraTransfers::address);
    EXPECT_EQ(4u, CameraTransfers::length);
    // Bit 31 is set here, but a camera port does not split addresses into spaces, so this one
    // arrives whole.
    port->Write(&value, 0x88888888, 4);
    EXPECT_EQ(0x88888888u, CameraTransfers::address);
}

TEST_F(CameraPortTest, NegativeResultsAreFailuresWithTheResult) {
    // The result is judged as a signed 32-bit number: 0x83001007 has its top bit set and is
    // negative, hence a failure. 0x7FFFFFFF, the largest positive value, still counts as success.
    CameraTransfers::result = 0x83001007;
    uint32_t value = 0;
    EXPECT_EQ("Error reading from address 0x4014, VN_RESULT 0x83001007",
              FailureOf([&] { port->Read(&value, 0x4014, 4); }));
    EXPECT_EQ("Error writing to address 0x4014, VN_RESULT 0x83001007",
              FailureOf([&] { port->Write(&value, 0x4014, 4); }));
    CameraTransfers::result = 0x7FFFFFFF;
    EXPECT_EQ("", FailureOf([&] { port->Read(&value, 0x4014, 4); }));
}

TEST_F(CameraPortTest, WithoutTransferFunctionsEveryAccessFails) {
    // The port already exists, so clearing the functions takes effect on its next access. With no
    // function to return a result, the port reports 0x80000000 itself. TearDown installs the real
    // functions again.
    set_transport_interfaces(nullptr, nullptr);
    uint32_t value = 0;
    EXPECT_EQ("Error reading from address 0x4014, VN_RESULT 0x80000000",
              FailureOf([&] { port->Read(&value, 0x4014, 4); }));
    EXPECT_EQ("Error writing to address 0x4014, VN_RESULT 0x80000000",
              FailureOf([&] { port->Write(&value, 0x4014, 4); }));
}

}  // namespace
}  // namespace GrabberPort_test
