// The simulated Camera Link HS camera: bootstrap and manifest, link layer, GenCP answers and injected faults.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GenApi.h"
#include "clhs/SimGenCPCamera.h"
#include "clhs/SimGenCPMessage.h"

namespace SimGenCPCamera_test {

using namespace SimGenCP;

namespace {

// The four bytes are put together highest first, the order in which the camera keeps its
// registers. A refused read shows in the status alone, so a caller that expects a refusal has to
// pass `status`.
uint32_t ReadRegister(SimGenCPCamera& camera, uint32_t port, uint64_t address, uint16_t* status = nullptr) {
    uint8_t bytes[4] = {};
    const uint16_t result = camera.ReadMemory(port, address, bytes, 4);
    if (status != nullptr) *status = result;
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Counterpart of ReadRegister with the same byte order: 0x41424300 goes out as 41 42 43 00, which
// a text register reads back as "ABC". The status comes back unchecked, so each caller compares it
// itself.
uint16_t WriteRegister(SimGenCPCamera& camera, uint32_t port, uint64_t address, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return camera.WriteMemory(port, address, bytes, 4);
}

// Reads through port 0 and drops the status; use it where the address is known to be readable, as
// a refusal would not be noticed here.
uint64_t ReadBig64At(SimGenCPCamera& camera, uint64_t address) {
    uint8_t bytes[8] = {};
    camera.ReadMemory(0, address, bytes, 8);
    return ReadBig64(bytes);
}

// A command as the host builds it.
std::vector<uint32_t> ReadCommand(uint16_t requestId, uint64_t address, uint16_t size, uint16_t flags = 0x4000) {
    // Twelve bytes: the address in 0 to 7, two bytes left zero, the size in 10 and 11. The default
    // flags 0x4000 ask for an acknowledgement; without that bit the camera answers nothing.
    std::vector<uint8_t> specific(12, 0);
    WriteBig64(specific.data(), address);
    WriteBig16(specific.data() + 10, size);
    return Message(flags, READMEM_CMD, requestId, specific);
}

std::vector<uint32_t> WriteCommand(uint16_t requestId, uint64_t address, const std::vector<uint8_t>& data,
                                   uint16_t flags = 0x4000) {
    // The data follows the address directly and has no count of its own, so the camera has to
    // derive the count from the message length: six data bytes make 14 specific bytes, and 14 - 8
    // = 6.
    std::vector<uint8_t> specific(8, 0);
    WriteBig64(specific.data(), address);
    specific.insert(specific.end(), data.begin(), data.end());
    return Message(flags, WRITEMEM_CMD, requestId, specific);
}

// One answer taken apart for comparison: the decoded prefix, the bytes after it, and the delay the
// camera asks for before sending.
struct Answer {
    Prefix prefix;
    std::vector<uint8_t> specific;
    uint32_t delayMs;
};

// Needs a message of at least kSpecificOffset bytes, because a failed prefix check is recorded but
// does not stop the copy. `specific` runs to the end of the last word, so it can hold padding; the
// payload's true size is prefix.length.
Answer Decode(const SimGenCPAnswer& answer) {
    const std::vector<uint8_t> bytes = BytesOf(answer.words);
    Answer decoded{};
    EXPECT_TRUE(ReadPrefix(bytes, decoded.prefix));
    decoded.specific.assign(bytes.begin() + kSpecificOffset, bytes.end());
    decoded.delayMs = answer.delayMs;
    return decoded;
}

// Reads the camera's registers as a node map's port.
class CameraPort : public GenApi::IPort {
public:
    // Keeps a reference only: the camera must outlive the port and the node map connected to it.
    explicit CameraPort(SimGenCPCamera& camera) : m_camera(camera) {}
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        // ASSERT_EQ leaves only this method, so after a refused access the node map carries on and
        // the failure shows up in the test result.
        ASSERT_EQ(GENCP_SUCCESS, m_camera.ReadMemory(0, static_cast<uint64_t>(address), static_cast<uint8_t*>(buffer),
                                                     static_cast<uint32_t>(length)));
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        ASSERT_EQ(GENCP_SUCCESS,
                  m_camera.WriteMemory(0, static_cast<uint64_t>(address), static_cast<const uint8_t*>(buffer),
                                       static_cast<uint32_t>(length)));
    }

private:
    SimGenCPCamera& m_camera;
};

// Follows the path a host takes: bootstrap register to manifest table, table to entry, entry to
// the description's address and size, then a node map built from those bytes and connected back to
// the same camera.
TEST(SimGenCPCamera, ManifestLeadsToADescriptionThatLoads) {
    SimGenCPCamera camera;
    const uint64_t table = ReadBig64At(camera, SimGenCPCamera::kManifestAddressRegister);
    ASSERT_EQ(SimGenCPCamera::kManifestTable, table);
    EXPECT_EQ(1u, ReadBig64At(camera, table));
    // The table starts with an eight-byte entry count; the first entry follows it. Within the
    // entry, the word at +4 holds the file type in bits 10 to 15, +8 the address and +16 the size.
    const uint64_t entry = table + 8;
    EXPECT_EQ(0u, (ReadRegister(camera, 0, entry + 4) >> 10) & 0x3F) << "plain XML";
    const uint64_t address = ReadBig64At(camera, entry + 8);
    const uint64_t size = ReadBig64At(camera, entry + 16);
    ASSERT_GT(size, 0u);
    std::string xml(size, '\0');
    ASSERT_EQ(GENCP_SUCCESS,
              camera.ReadMemory(0, address, reinterpret_cast<uint8_t*>(&xml[0]), static_cast<uint32_t>(size)));

    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(xml.c_str());
    // Declared after the map but used by it until the end of the test; "Device" has to match the
    // name of the port node in the description.
    CameraPort port(camera);
    ASSERT_TRUE(map._Connect(&port, "Device"));
    GenApi::CIntegerPtr width = map._GetNode("Width");
    ASSERT_TRUE(width.IsValid());
    EXPECT_EQ(SimGenCPCamera::kDefaultWidth, width->GetValue());
    width->SetValue(640);
    // Checks the register behind the node, which proves that the value went through
    // CameraPort::Write and the address in the description, and did not just stay in the node map.
    EXPECT_EQ(640u, camera.Register(SimGenCPCamera::kWidthRegister));
    GenApi::CStringPtr vendor = map._GetNode("DeviceVendorName");
    ASSERT_TRUE(vendor.IsValid());
    EXPECT_EQ(camera.Text(SimGenCPCamera::kManufacturerNameRegister), std::string(vendor->GetValue().c_str()));

    // A zipped description is announced as such.
    EXPECT_TRUE(camera.SetDescription("PK", true));
    EXPECT_EQ(1u, (ReadRegister(camera, 0, entry + 4) >> 10) & 0x3F);
    EXPECT_EQ(2u, ReadBig64At(camera, entry + 16));
    // One byte over the capacity is refused as a whole: the manifest still gives size 2, that of
    // the "PK" description set before.
    EXPECT_FALSE(camera.SetDescription(std::string(SimGenCPCamera::kDescriptionCapacity + 1, 'x'), false));
    EXPECT_EQ(2u, ReadBig64At(camera, entry + 16));
}

TEST(SimGenCPCamera, CamerasTellThemselvesApart) {
    SimGenCPCamera first;
    SimGenCPCamera second;
    EXPECT_EQ(first.Text(SimGenCPCamera::kModelNameRegister), second.Text(SimGenCPCamera::kModelNameRegister));
    EXPECT_NE(first.Text(SimGenCPCamera::kSerialNumberRegister), second.Text(SimGenCPCamera::kSerialNumberRegister));
    // 100 characters are cut to 63, which leaves space for the terminating zero in a 64-byte
    // field.
    first.SetText(SimGenCPCamera::kSerialNumberRegister, std::string(100, 'S'));
    EXPECT_EQ(std::string(63, 'S'), first.Text(SimGenCPCamera::kSerialNumberRegister));
}

TEST(SimGenCPCamera, RefusedAccessesChangeNothing) {
    SimGenCPCamera camera;
    struct Case {
        uint64_t address;
        uint16_t status;
    };
    // The entries with an offset check that protection covers a whole field and not just its first
    // word. At kMemorySize - 2 a four-byte access has two bytes inside memory and two beyond, and
    // must be refused entirely.
    const Case cases[] = {
        {SimGenCPCamera::kVersionRegister, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kSerialNumberRegister + 60, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kManifestAddressRegister, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kManifestEntry + 8, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kPortIdRegister, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kConfigCountRegister, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kConfigTable + 4, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kDescriptionAddress, GENCP_WRITE_PROTECT},
        {SimGenCPCamera::kMemorySize - 2, GENCP_INVALID_ADDRESS},
        {SimGenCPCamera::kMemorySize, GENCP_INVALID_ADDRESS},
    };
    for (const Case& c : cases) {
        // Register is asked only where a whole word fits into memory; for the last two cases there
        // is nothing to compare, so 0 merely fills the variable.
        const uint32_t before = c.address + 4 <= SimGenCPCamera::kMemorySize ? camera.Register(c.address) : 0;
        EXPECT_EQ(c.status, WriteRegister(camera, 0, c.address, 0xA5A5A5A5)) << std::hex << c.address;
        if (c.address + 4 <= SimGenCPCamera::kMemorySize) {
            EXPECT_EQ(before, camera.Register(c.address));
        }
    }
    uint16_t status = 0;
    ReadRegister(camera, 0, SimGenCPCamera::kMemorySize - 2, &status);
    EXPECT_EQ(GENCP_INVALID_ADDRESS, status);
    // What the host may write reads back.
    EXPECT_EQ(GENCP_SUCCESS, WriteRegister(camera, 0, SimGenCPCamera::kUserDefinedNameRegister, 0x41424300));
    EXPECT_EQ("ABC", camera.Text(SimGenCPCamera::kUserDefinedNameRegister));
}

TEST(SimGenCPCamera, LinkLayerFollowsPortsAndHotPlug) {
    SimGenCPCamera camera(4);
    EXPECT_EQ(4u, ReadRegister(camera, 0, SimGenCPCamera::kConfigCountRegister));
    // The configuration in use is an index from 0: 3 is the fourth entry, the one with four
    // connections, so ports 0 to 3 are all active.
    EXPECT_EQ(3u, ReadRegister(camera, 0, SimGenCPCamera::kConfigInUseRegister));
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(SimGenCPCamera::ConfigDescriptor(k + 1), ReadBig64At(camera, SimGenCPCamera::kConfigTable + 8 * k));
    for (uint32_t port = 0; port < 4; ++port) {
        // The port id is the one register here whose value depends on the port it is read through;
        // the device id further down is shared.
        EXPECT_EQ(port, ReadRegister(camera, port, SimGenCPCamera::kPortIdRegister));
        EXPECT_TRUE(camera.PortActive(port));
    }
    EXPECT_FALSE(camera.PortActive(4));

    // The device id is one for the whole camera.
    ASSERT_EQ(GENCP_SUCCESS, WriteRegister(camera, 2, SimGenCPCamera::kDeviceIdRegister, 0x43414D05));
    EXPECT_EQ(0x43414D05u, ReadRegister(camera, 0, SimGenCPCamera::kDeviceIdRegister));

    // Choosing alone changes nothing; the hot-plug event applies the choice.
    ASSERT_EQ(GENCP_SUCCESS, WriteRegister(camera, 0, SimGenCPCamera::kConfigSelectRegister, 1));
    EXPECT_TRUE(camera.PortActive(3));
    // Index 1 is the entry for two connections, so ports 0 and 1 stay active and port 2 drops out.
    ASSERT_EQ(GENCP_SUCCESS, WriteRegister(camera, 0, SimGenCPCamera::kHotPlugRegister, 1));
    EXPECT_EQ(1u, ReadRegister(camera, 0, SimGenCPCamera::kConfigInUseRegister));
    EXPECT_TRUE(camera.PortActive(1));
    EXPECT_FALSE(camera.PortActive(2));
    // A choice beyond the configurations is not applied.
    ASSERT_EQ(GENCP_SUCCESS, WriteRegister(camera, 0, SimGenCPCamera::kConfigSelectRegister, 9));
    // Both writes succeed although index 9 does not exist; the event just leaves the configuration
    // at 1. A host has to read the register in use to learn whether its choice took effect.
    ASSERT_EQ(GENCP_SUCCESS, WriteRegister(camera, 0, SimGenCPCamera::kHotPlugRegister, 1));
    EXPECT_EQ(1u, ReadRegister(camera, 0, SimGenCPCamera::kConfigInUseRegister));

    // The low bits of a descriptor hold the connections less one: 1 gives 0 and 3 gives 2. The
    // second argument adds 0x80 in the second entry, and the third lands from bit 32 up, 4 giving
    // 0x400000000. The final 1 puts the second entry into use without a hot-plug event, so three
    // ports are active.
    camera.SetConnectionConfigs({SimGenCPCamera::ConfigDescriptor(1, 0, 4), SimGenCPCamera::ConfigDescriptor(3, 2)}, 1);
    EXPECT_EQ(2u, ReadRegister(camera, 0, SimGenCPCamera::kConfigCountRegister));
    EXPECT_EQ(0x400000000ull, ReadBig64At(camera, SimGenCPCamera::kConfigTable));
    EXPECT_EQ(0x82u, ReadBig64At(camera, SimGenCPCamera::kConfigTable + 8));
    EXPECT_TRUE(camera.PortActive(2));
    EXPECT_FALSE(camera.PortActive(3));
}

// Checks the bytes of the messages, then the memory behind them. The answer must repeat the
// request id, since that is how a host matches it to its command.
TEST(SimGenCPCamera, AnswersReadsAndWritesInTheWireLayout) {
    SimGenCPCamera camera;
    camera.SetRegister(0x8000, 0x11223344);
    std::vector<SimGenCPAnswer> answers = camera.AnswerCommand(0, ReadCommand(7, 0x8000, 4));
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(kFramingWord0, answers[0].words[0]);
    EXPECT_EQ(kFramingWord1, answers[0].words[1]);
    Answer read = Decode(answers[0]);
    EXPECT_EQ(GENCP_SUCCESS, read.prefix.flagsOrStatus);
    EXPECT_EQ(READMEM_ACK, read.prefix.id);
    EXPECT_EQ(4, read.prefix.length);
    EXPECT_EQ(7, read.prefix.requestId);
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}), read.specific);

    // Six bytes cover the word at 0x8004 and the upper half of the next, so 0x8008 reads
    // 0x05060000. The acknowledgement carries the count written in its last two bytes.
    answers = camera.AnswerCommand(0, WriteCommand(9, 0x8004, {1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(1u, answers.size());
    Answer written = Decode(answers[0]);
    EXPECT_EQ(WRITEMEM_ACK, written.prefix.id);
    EXPECT_EQ(9, written.prefix.requestId);
    EXPECT_EQ(4, written.prefix.length);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 6}), written.specific);
    EXPECT_EQ(0x01020304u, camera.Register(0x8004));
    EXPECT_EQ(0x05060000u, camera.Register(0x8008));

    // Without the acknowledge flag the command is carried out unanswered.
    EXPECT_TRUE(camera.AnswerCommand(0, WriteCommand(11, 0x8000, {9, 9, 9, 9}, 0)).empty());
    EXPECT_EQ(0x09090909u, camera.Register(0x8000));
    // Messages that are no commands get no answer.
    EXPECT_TRUE(camera.AnswerCommand(0, Message(0x8001, READMEM_ACK, 3, {})).empty());
    // A single framing word is too short to hold a prefix, so there is no request id to answer to.
    EXPECT_TRUE(camera.AnswerCommand(0, {kFramingWord0}).empty());
}

TEST(SimGenCPCamera, BadCommandsGetErrorStatuses) {
    SimGenCPCamera camera;
    struct Case {
        const char* name;
        std::vector<uint32_t> command;
        uint16_t status;
    };
    std::vector<uint32_t> shortWrite = WriteCommand(1, 0x8000, {1, 2, 3, 4});
    shortWrite.pop_back();  // the length field claims a word more than arrived
    std::vector<uint32_t> badReadLength = ReadCommand(1, 0x8000, 4);
    std::vector<uint8_t> bytes = BytesOf(badReadLength);
    // Bytes 12 and 13 are the prefix's length field. It now says 8 although the twelve bytes of a
    // read command are all there, so the mismatch alone must cause the refusal.
    WriteBig16(bytes.data() + 12, 8);
    const Case cases[] = {
        {"beyond memory", ReadCommand(1, SimGenCPCamera::kMemorySize, 4), GENCP_INVALID_ADDRESS},
        {"too large", ReadCommand(1, 0, SimGenCPCamera::kMaxReadSize + 4), GENCP_INVALID_PARAMETER},
        {"read only", WriteCommand(1, SimGenCPCamera::kVersionRegister, {0, 0, 0, 0}), GENCP_WRITE_PROTECT},
        {"cut write", shortWrite, GENCP_INVALID_HEADER},
        {"read length field", WordsOf(bytes), GENCP_INVALID_HEADER},
    };
    for (const Case& c : cases) {
        const std::vector<SimGenCPAnswer> answers = camera.AnswerCommand(0, c.command);
        ASSERT_EQ(1u, answers.size()) << c.name;
        const Answer answer = Decode(answers[0]);
        EXPECT_EQ(c.status, answer.prefix.flagsOrStatus) << c.name;
        // Only a read acknowledgement is held to length 0; for a write acknowledgement the
        // expression yields 0 and checks nothing.
        EXPECT_EQ(0, answer.prefix.id == READMEM_ACK ? answer.prefix.length : 0) << c.name << ": no data";
    }
    EXPECT_EQ(SimGenCPCamera::kGenCPVersion, camera.Register(SimGenCPCamera::kVersionRegister));
}

TEST(SimGenCPCamera, InjectedFaultsShapeTheAnswers) {
    SimGenCPCamera camera;
    // Counts commands, not time: the next two are swallowed, the third is answered again.
    camera.SetSilent(2);
    EXPECT_TRUE(camera.AnswerCommand(0, WriteCommand(1, 0x8000, {1, 1, 1, 1})).empty());
    EXPECT_TRUE(camera.AnswerCommand(0, ReadCommand(3, 0x8000, 4)).empty());
    EXPECT_EQ(0u, camera.Register(0x8000)) << "a silent camera does not carry the command out";
    EXPECT_EQ(1u, camera.AnswerCommand(0, ReadCommand(5, 0x8000, 4)).size());

    // One pending acknowledgement announcing 2000 ms, 0x07D0 in its last two bytes, goes ahead of
    // the real answer under the same request id. The delay applies to the real answer only, and
    // the pending setting is used up by this command: the next read gets a single answer.
    camera.SetPendingAck(1, 2000);
    camera.SetDelayMs(150);
    std::vector<SimGenCPAnswer> answers = camera.AnswerCommand(0, ReadCommand(7, 0x8000, 4));
    ASSERT_EQ(2u, answers.size());
    const Answer pending = Decode(answers[0]);
    EXPECT_EQ(PENDING_ACK, pending.prefix.id);
    EXPECT_EQ(7, pending.prefix.requestId);
    EXPECT_EQ(4, pending.prefix.length);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x07, 0xD0}), pending.specific);
    EXPECT_EQ(0u, pending.delayMs);
    EXPECT_EQ(READMEM_ACK, Decode(answers[1]).prefix.id);
    EXPECT_EQ(150u, answers[1].delayMs);
    camera.SetDelayMs(0);
    EXPECT_EQ(1u, camera.AnswerCommand(0, ReadCommand(9, 0x8000, 4)).size());

    // A forced status replaces carrying the command out, so the register keeps its 0. It is reset
    // with nullopt before the next step so that it cannot affect that one.
    camera.SetStatus(0x8003);
    answers = camera.AnswerCommand(0, WriteCommand(11, 0x8000, {2, 2, 2, 2}));
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(0x8003, Decode(answers[0]).prefix.flagsOrStatus);
    EXPECT_EQ(0u, camera.Register(0x8000));
    camera.SetStatus(std::nullopt);

    // The editor works on the finished list in place, so it can add, remove or alter answers; here
    // it doubles the only one.
    camera.SetAnswerEditor([](std::vector<SimGenCPAnswer>& out) { out.push_back(out.front()); });
    EXPECT_EQ(2u, camera.AnswerCommand(0, ReadCommand(13, 0x8000, 4)).size());
}

// Offsets count from the start of the message: 16 bytes of framing and prefix, then size at 16, id
// at 18, timestamp at 20 and data at 28. With five data bytes the size is 12 + 5 = 17 and the
// message ends at byte 33, padded to 36.
TEST(SimGenCPCamera, EventsCarryTheirHeaderAndData) {
    SimGenCPCamera camera;
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> bytes = BytesOf(camera.Event(0x9001, data, sizeof data, 0x0102030405060708ull));
    Prefix prefix;
    ASSERT_TRUE(ReadPrefix(bytes, prefix));
    EXPECT_EQ(EVENT_CMD, prefix.id);
    EXPECT_EQ(17, prefix.length);
    EXPECT_EQ(17, ReadBig16(bytes.data() + 16)) << "event size counts its 12-byte header";
    EXPECT_EQ(0x9001, ReadBig16(bytes.data() + 18));
    EXPECT_EQ(0x0102030405060708ull, ReadBig64(bytes.data() + 20));
    EXPECT_EQ(0, std::memcmp(data, bytes.data() + 28, sizeof data));
    EXPECT_EQ(9u, bytes.size() / 4) << "33 bytes fill nine words";

    // One byte beyond the limit gives an empty message, not a shortened event, so a caller has to
    // check for empty before sending.
    const std::vector<uint8_t> big(SimGenCPCamera::kMaxEventData + 1, 7);
    EXPECT_TRUE(camera.Event(1, big.data(), static_cast<uint32_t>(big.size())).empty());
}

}  // namespace
}  // namespace SimGenCPCamera_test
