#pragma once
// The simulated camera-simulator board: a board that plays a CoaXPress camera towards a grabber at the
// other end of its cables (SimCxpCable), one per connection (kConnections).
//
// BAR 0:
//     0x000-0x1FF  I/O registers: output enable (0x000), output-enable words (0x004, 0x008), line
//                  sources (0x100 + 4 * line), plain; over 0x000-0x08F the I/O lines of every
//                  simulated board (SimIoLineBlock: line selector, mode, inverter, source, status)
//     0x2000       user-register port (SimUserRegisterPort) into the camera's register space
//     0x100000     the camera's bootstrap area, 0x6000 bytes (SimCameraRegisterSpace)
//     0x180000     control and status registers (SimCameraSimulatorControl)
//     0x200000-    video registers, plain: stream state (0x200004, bit 2 active), frame counter
//                  (0x200014), image header read (0x200020) and injection (0x200060, count 0x200084),
//                  video CRC injection (0x200080), sequencer capabilities (0x200094, bit 0: the
//                  new sequencer, set at power-up as the capability word announces it)
//     0x300008     LED register, plain, one byte per connection
// The frame sequencer (SimFrameSequencer, over the video registers at 0x200000) takes the frames the
// board's DMA channel 0 reads from host memory and sends them down the cable at connection 0.
//
// BAR 2: the command block of the camera's side of the control channels (SimCxpCommandBlock, same
// places as a grabber's), the capability word (kCapabilities), version registers and serial flash.
//
// Commands that arrive on a connection are served one of two ways, as the capability word says:
//  - with a software command controller (bit 17, the default), they go into the connection's receive
//    FIFO, where the hardware layer's simulator command controller serves them and sends its answers,
//    heartbeats and events back through the transmit FIFO;
//  - without, the board answers them itself from the camera's register space (reads of 0x4004 give
//    the connection; writes are taken on the master connection 0 only, as the software path does)
//    and records each written word's address in the changed-address FIFO.
//
// Link layer: while the control word holds no bit-rate code the board synchronises at the discovery
// speeds (0x28, 0x38) on every connection; otherwise on connections below its connection count, at
// its bit-rate code only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "board/SimBoardModel.h"
#include "cxp/SimCxpPacket.h"

class SimCameraRegisterSpace;
class SimCameraSimulatorControl;
class SimCxpCable;
class SimCxpCommandBlock;
class SimInterruptLine;
class WD_Device_Software;

class SimCameraSimulator : public SimBoardModel, public std::enable_shared_from_this<SimCameraSimulator> {
public:
    static constexpr uint32_t kConnections = 4;
    static constexpr uint32_t kDiscoverySpeedLow = 0x28;
    static constexpr uint32_t kDiscoverySpeedHigh = 0x38;
    static constexpr uint32_t kLinkIdRegister = 0x4004;
    // The most data one acknowledge carries.
    static constexpr uint32_t kMaxAckData = 1024;
    // Capability word (BAR 2, kCapabilitiesRegister): DMA (0), version registers (9), new sequencer
    // (14) and the software command controller (17).
    static constexpr uint64_t kCapabilitiesRegister = 0x5010;
    static constexpr uint32_t kSoftwareCommandController = 1u << 17;
    static constexpr uint32_t kCapabilities = (1u << 0) | (1u << 9) | (1u << 14) | kSoftwareCommandController;
    static constexpr uint64_t kSequencerCapabilitiesRegister = 0x200094;  // BAR 0
    static constexpr uint32_t kNewSequencer = 1u << 0;

    SimCameraSimulator(WD_Device_Software& board, SimInterruptLine& line);
    ~SimCameraSimulator() override;
    SimCameraSimulator(const SimCameraSimulator&) = delete;
    SimCameraSimulator& operator=(const SimCameraSimulator&) = delete;

    SimCameraRegisterSpace& Registers() { return *m_space; }
    SimCameraSimulatorControl& Control() { return *m_control; }

    // Whether commands go to software (see above); changing it also changes the board's capability word.
    bool SoftwareCommandController() const { return m_software.load(); }
    void SetSoftwareCommandController(bool software);

    // Link layer: whether connection `connection` synchronises with a host that runs speed code `speed`.
    bool SyncsAt(uint32_t connection, uint32_t speed) const;

    // Cables. Plug returns the cable it replaced (null when none); Unplug removes `cable` when it is
    // the one at the connection.
    std::shared_ptr<SimCxpCable> Plug(uint32_t connection, std::shared_ptr<SimCxpCable> cable);
    void Unplug(uint32_t connection, const SimCxpCable* cable);
    std::shared_ptr<SimCxpCable> CableAt(uint32_t connection) const;

    // A 32-bit word of the board's BAR 0; false once the board is going away.
    bool ReadBoardWord(uint64_t offset, uint32_t& value) const;
    bool WriteBoardWord(uint64_t offset, uint32_t value) const;

    // A packet that the host sent to connection `connection`.
    void ReceiveFromHost(uint32_t connection, SimCxpPacket packet);

    // The board is going away: commands are no longer served and the capability word is no longer
    // written.
    void Stop() override;

private:
    friend void AttachSimCameraSimulator(WD_Device_Software& board, SimInterruptLine& line);

    void Attach();
    void SendToHost(uint32_t connection, SimCxpPacket packet) const;
    bool HighSpeedLinkUp() const;
    // Serves one command the way the board's own firmware does.
    void Answer(uint32_t connection, const SimCxpPacket& packet);

    mutable std::mutex m_mutex;  // the cables and the board pointer
    WD_Device_Software* m_board;
    SimInterruptLine& m_line;
    std::atomic<bool> m_software{true};
    std::shared_ptr<SimCameraRegisterSpace> m_space;
    std::shared_ptr<SimCameraSimulatorControl> m_control;
    std::shared_ptr<SimCxpCommandBlock> m_block;
    std::shared_ptr<SimCxpCable> m_cables[kConnections];
};

// Whether `productId` is a camera-simulator board (software or simulated hardware).
bool IsSimCameraSimulatorProduct(uint32_t productId);
// Builds the camera-simulator parts of `board` (its interrupts on `line`), attaches them and makes
// them the board's kind model, which the board stops first when it goes.
void AttachSimCameraSimulator(WD_Device_Software& board, SimInterruptLine& line);
// The camera-simulator model of a board; null for any other board.
std::shared_ptr<SimCameraSimulator> SimCameraSimulatorOf(WD_Device_Software& board);
