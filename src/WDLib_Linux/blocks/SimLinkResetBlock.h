#pragma once
// The link-reset registers of a simulated CoaXPress grabber's CSR (BAR 0):
//
//     0x401010  transceiver reset: bit n low holds link n's transceiver in
//               reset; reads back what was written (0xFFFFFFFF after
//               power-up, no link in reset)
//     0x401014  CSR feature word (read-only): bit 2, the transceivers can be
//               reset
//
// A link whose bit is low is held in reset and has no synchronisation
// (SimHostIPCore::HoldLinksInReset); when its bit goes high again its
// transceiver locks again at the speed the link runs, as a transceiver does
// after a reset pulse. Links whose bit stays high are not touched.

#include "board/SimRegisterModel.h"

#include <cstdint>
#include <memory>
#include <mutex>

class SimHostIPCore;
class WD_Device_Software;

class SimLinkResetBlock : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 0;
    static constexpr uint64_t kOffset = 0x401010;
    static constexpr uint64_t kLength = 8;
    static constexpr uint64_t kResetRegister = 0;  // relative to kOffset
    static constexpr uint64_t kFeatureRegister = 4;
    static constexpr uint32_t kReleased = 0xFFFFFFFF;
    static constexpr uint32_t kFeatureTransceiverReset = 1u << 2;
    static constexpr uint32_t kLinks = 8;

    explicit SimLinkResetBlock(std::shared_ptr<SimHostIPCore> core);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    std::shared_ptr<SimHostIPCore> m_core;
    std::mutex m_mutex;
    uint32_t m_reset = kReleased;
};

// Attaches the block in front of `core`; null when its range is taken.
std::shared_ptr<SimLinkResetBlock> AttachSimLinkResetBlock(WD_Device_Software& board,
                                                           std::shared_ptr<SimHostIPCore> core);
