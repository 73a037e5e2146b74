/*
 * Connects a simulated camera board to its register space, its control and command blocks, and the
 * cables plugged into it. Attach installs the register models and must run once a shared_ptr owns
 * the model. Packets from the host go either to the command block, for software to answer, or to
 * Answer, which carries out the memory command and sends the acknowledge back through the cable.
 * One mutex guards the board pointer and the cable slots, and Stop clears the pointer to end board
 * access.
 */
#include "camerasimulator/SimCameraSimulator.h"

#include "camerasimulator/SimCameraRegisterSpace.h"
#include "camerasimulator/SimCameraSimulatorControl.h"
#include "cxp/SimCxpCable.h"
#include "cxp/SimCxpCommandBlock.h"
#include "camerasimulator/SimFrameSequencer.h"
#include "camerasimulator/SimUserRegisterPort.h"
#include "WD_Device_Software.h"
#include "WD_SofwareStreamChannel.h"
#include "WD_Status.h"

using namespace SimCxp;

namespace {

// Product ids without the software-board prefix: the camera-simulator board is 0x100.
constexpr uint32_t kProductMask = 0x0531FFFF;
constexpr uint32_t kCameraSimulatorProduct = 0x100;
constexpr uint32_t kSimulatorCapabilitiesBar = 2;

}  // namespace

// Bits outside the mask do not matter: 0x80000100 still compares as 0x100.
bool IsSimCameraSimulatorProduct(uint32_t productId) { return (productId & kProductMask) == kCameraSimulatorProduct; }

SimCameraSimulator::SimCameraSimulator(WD_Device_Software& board, SimInterruptLine& line)
    : m_board(&board), m_line(line), m_space(std::make_shared<SimCameraRegisterSpace>()) {}

SimCameraSimulator::~SimCameraSimulator() = default;

// The control block and the command block call back into the model, which they must not keep
// alive: both hold it weakly.
void SimCameraSimulator::Attach() {
    // shared_from_this works only when a shared_ptr already owns the model, which is why this is
    // not done in the constructor.
    const std::weak_ptr<SimCameraSimulator> self = shared_from_this();
    m_control = std::make_shared<SimCameraSimulatorControl>([self] {
        const std::shared_ptr<SimCameraSimulator> model = self.lock();
        return model && model->HighSpeedLinkUp();
    });
    m_block = std::make_shared<SimCxpCommandBlock>(
        m_line,
        [self](uint32_t connection, SimCxpPacket packet) {
            if (const std::shared_ptr<SimCameraSimulator> model = self.lock())
                model->SendToHost(connection, std::move(packet));
        },
        kConnections);
    WD_Device_Software& board = *m_board;
    board.AttachRegisterModel(0, SimUserRegisterPort::kBase, SimUserRegisterPort::kLength,
                              std::make_shared<SimUserRegisterPort>(m_space));
    // The same space object also backs the user register port above, so a write through one is
    // seen through the other.
    board.AttachRegisterModel(0, SimCameraRegisterSpace::kMirrorBase, SimCameraRegisterSpace::kBootstrapAreaSize,
                              m_space);
    board.AttachRegisterModel(0, SimCameraSimulatorControl::kBase, SimCameraSimulatorControl::kLength, m_control);
    AttachSimCxpCommandBlock(board, m_block);
    board.WDC_WriteAddrBlock(0, kSequencerCapabilitiesRegister, 4, &kNewSequencer);
    if (board.ChannelCount() > 0) board.Channel(0)->UseFrameSink(std::make_shared<SimFrameSequencer>(self));
}

bool SimCameraSimulator::ReadBoardWord(uint64_t offset, uint32_t& value) const {
    // Holding the lock during the access makes Stop wait for it to finish. The mutex is not
    // recursive, so `offset` must not lead to a register model that calls back into a method
    // taking it, such as CableAt.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_board != nullptr && m_board->WDC_ReadAddrBlock(0, offset, 4, &value) == WD_STATUS_SUCCESS;
}

bool SimCameraSimulator::WriteBoardWord(uint64_t offset, uint32_t value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_board != nullptr && m_board->WDC_WriteAddrBlock(0, offset, 4, &value) == WD_STATUS_SUCCESS;
}

void SimCameraSimulator::SetSoftwareCommandController(bool software) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_software.store(software);
    if (m_board == nullptr) return;
    uint32_t capabilities = 0;
    m_board->WDC_ReadAddrBlock(kSimulatorCapabilitiesBar, kCapabilitiesRegister, 4, &capabilities);
    // Changes only the one capability bit and writes the others back as they were read.
    capabilities = software ? capabilities | kSoftwareCommandController : capabilities & ~kSoftwareCommandController;
    m_board->WDC_WriteAddrBlock(kSimulatorCapabilitiesBar, kCapabilitiesRegister, 4, &capabilities);
}

bool SimCameraSimulator::SyncsAt(uint32_t connection, uint32_t speed) const {
    const uint32_t control = m_control->Control();
    const uint32_t code = SimCameraSimulatorControl::BitRateCode(control);
    // Bit rate code 0 means discovery: every connection syncs, at either discovery speed. With any
    // other code only the configured connections sync, and only at exactly that speed.
    if (code == 0) return connection < kConnections && (speed == kDiscoverySpeedLow || speed == kDiscoverySpeedHigh);
    return connection < SimCameraSimulatorControl::Connections(control) && speed == code;
}

bool SimCameraSimulator::HighSpeedLinkUp() const {
    const std::shared_ptr<SimCxpCable> master = CableAt(0);
    // Code 0 is ruled out first because SyncsAt would accept a discovery speed, which is not a
    // high-speed link.
    if (!master || SimCameraSimulatorControl::BitRateCode(m_control->Control()) == 0) return false;
    return SyncsAt(0, master->HostSpeed());
}

std::shared_ptr<SimCxpCable> SimCameraSimulator::Plug(uint32_t connection, std::shared_ptr<SimCxpCable> cable) {
    if (connection >= kConnections) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handing the old cable to the caller keeps its last reference from being dropped under
    // m_mutex. Null means an empty slot or a connection out of range.
    std::shared_ptr<SimCxpCable> replaced = std::move(m_cables[connection]);
    m_cables[connection] = std::move(cable);
    return replaced;
}

void SimCameraSimulator::Unplug(uint32_t connection, const SimCxpCable* cable) {
    if (connection >= kConnections) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The comparison keeps a late unplug of an old cable from removing the one that replaced it.
    if (m_cables[connection].get() == cable) m_cables[connection].reset();
}

std::shared_ptr<SimCxpCable> SimCameraSimulator::CableAt(uint32_t connection) const {
    if (connection >= kConnections) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cables[connection];
}

void SimCameraSimulator::SendToHost(uint32_t connection, SimCxpPacket packet) const {
    // CableAt returns its own reference and releases the lock, so ToHost runs without m_mutex and
    // may lead back into this model. With no cable the packet is dropped.
    if (const std::shared_ptr<SimCxpCable> cable = CableAt(connection)) cable->ToHost(std::move(packet));
}

void SimCameraSimulator::ReceiveFromHost(uint32_t connection, SimCxpPacket packet) {
    if (connection >= kConnections) return;
    {
        // The lock covers only the check for Stop. It must be released before routing, because
        // Answer reaches CableAt, which takes it again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_board == nullptr) return;
    }
    if (m_software.load())
        m_block->Receive(connection, std::move(packet));
    else
        Answer(connection, packet);
}

void SimCameraSimulator::Answer(uint32_t connection, const SimCxpPacket& packet) {
    // Other packet types get no acknowledge at all.
    if (packet.type != PKT_CONTROL_COMMAND_ID_NO_TAG && packet.type != PKT_CONTROL_COMMAND_ID_TAG) return;
    const std::vector<uint8_t> bytes = ToBytes(packet.words);
    Command command;
    const CommandCheck check = ParseCommand(packet.type, bytes, command);
    // Repeats the command's tag, so that the host can match the acknowledge to its request.
    auto answer = [&](uint8_t code, const uint8_t* data, uint32_t size) {
        SendToHost(connection, BuildAck(command.tagged, command.tag, code, data, size));
    };
    if (check != CommandCheck::Ok) {
        answer(check == CommandCheck::Malformed ? ACK_MALFORMED_PACKET : ACK_CRC_ERROR, nullptr, 0);
        return;
    }
    if (command.code == CMD_MEM_RD) {
        // Checked before the buffer is allocated, so the host's size field cannot ask for more
        // than one acknowledge may carry.
        if (command.size > kMaxAckData) {
            answer(ACK_SIZE_TOO_LARGE, nullptr, 0);
            return;
        }
        std::vector<uint8_t> data(command.size);
        if (!m_space->ReadBytes(command.address, data.data(), command.size)) {
            answer(ACK_INVALID_ADDR, nullptr, 0);
            return;
        }
        // The link id differs per connection, so it is laid over the stored bytes instead of being
        // kept in the space. Working byte by byte handles partial overlaps: on connection 2 the
        // register reads 00 00 00 02, and a two-byte read starting at its third byte gets 00 02.
        uint8_t linkId[4];
        WriteBigEndian32(linkId, connection);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t at = uint64_t{kLinkIdRegister} + i;
            if (at >= command.address && at < uint64_t{command.address} + command.size)
                data[at - command.address] = linkId[i];
        }
        answer(ACK_FINAL_DATA, data.data(), command.size);
    } else if (command.code == CMD_MEM_WR) {
        // Without this check WriteBytes would read past the data the packet carried.
        if (command.size > command.carried) {
            answer(ACK_MALFORMED_PACKET, nullptr, 0);
            return;
        }
        // Only connection 0 may write; the others can just read.
        if (connection != 0) {
            answer(ACK_WRITE_TO_READ_ONLY, nullptr, 0);
            return;
        }
        if (!m_space->WriteBytes(command.address, command.data, command.size)) {
            answer(ACK_INVALID_ADDR, nullptr, 0);
            return;
        }
        // Reports one address per four bytes, before the acknowledge goes out: eight bytes at
        // 0x6000 push 0x6000 and 0x6004, and an empty write pushes nothing.
        for (uint64_t at = command.address; at < uint64_t{command.address} + command.size; at += 4)
            m_control->PushChangedAddress(static_cast<uint32_t>(at));
        answer(ACK_FINAL_NO_DATA, nullptr, 0);
    } else {
        answer(ACK_INVALID_CONTROL_CODE, nullptr, 0);
    }
}

void SimCameraSimulator::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // From here on board word accesses return false and host packets are dropped; the cables stay
    // plugged.
    m_board = nullptr;
}

void AttachSimCameraSimulator(WD_Device_Software& board, SimInterruptLine& line) {
    auto model = std::make_shared<SimCameraSimulator>(board, line);
    model->Attach();
    // The callbacks set up by Attach hold the model weakly, so the board is given the shared_ptr
    // itself.
    board.SetKindModel(model);
}

std::shared_ptr<SimCameraSimulator> SimCameraSimulatorOf(WD_Device_Software& board) {
    // Null when the board has no kind model or one of another type.
    return std::dynamic_pointer_cast<SimCameraSimulator>(board.KindModel());
}
