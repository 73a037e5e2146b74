#pragma once

// The simulated camera's whole register space in software, for a
// camera-simulator board whose firmware hands the remote grabber's control
// commands to software. The hardware layer's command path (the remote
// grabber), the simulator calls and the simulator's GenApi port all read and
// write here, so the camera's feature values and the grabber's bootstrap
// accesses meet in one memory.
//
// Plain memory, except:
//   0x4000 ConnectionReset    a write of 1 resets the link registers
//   0x4004 DeviceConnectionID reads the connection the request came on
//   0x4010 StreamPacketSizeMax board register 0x18000C (rounded up to 4)
//   0x4014 ConnectionConfig   mirrors the board's control register
//   0x401C TestMode           mirrors bit 8 of the control register
//   0x4020-0x4034             test counters, board registers 0x180018-0x18002C
//   0x4048 VersionUsed and HEARTBEAT_PERIOD_ADDRESS reprogram the heartbeat
// Every written 32-bit word's address is queued (the newest 1024) for the
// simulator's monitor, which drains them with ReadHistory.
//
// Requests are cut into chunks of up to 4 bytes from their start address; a
// chunk never crosses the end of the bootstrap area, of a 4096-byte user
// block or of the space. User blocks are created by their first write; a
// block never written reads as zeros.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNHWHandle.h"

class SoftwareBootstrapRegistersPimpl;

class VNFG_API SoftwareBootstrapRegisters {
public:
    static constexpr std::size_t BOOTSTRAP_SOFTWARE_MEMORY_SIZE = 1083480;
    static constexpr uint32_t kHistoryDepth = 1024;
    static constexpr uint32_t kNoAddress = 0xFFFFFFFF;

    // The board's heartbeat generator as the register image drives it; by
    // default the hardware layer's calls on the board.
    class Heartbeat {
    public:
        virtual ~Heartbeat() = default;
        virtual void SetPeriod(double period) = 0;
        virtual void SetPaused(bool paused) = 0;
    };

    explicit SoftwareBootstrapRegisters(VNHWHANDLE board, std::shared_ptr<Heartbeat> heartbeat = nullptr);
    ~SoftwareBootstrapRegisters();
    SoftwareBootstrapRegisters(const SoftwareBootstrapRegisters&) = delete;
    SoftwareBootstrapRegisters& operator=(const SoftwareBootstrapRegisters&) = delete;

    // `port`: the connection a remote request arrived on, 0 from the host.
    // FGSTATUS_OK, or FGSTATUS_OPERATION_BLOCKED when a register handler or
    // reflector failed or the request passes 0x1FFFFFFF (the chunks before
    // stay done).
    FGSTATUS Read(int port, unsigned address, void* buffer, unsigned length);
    FGSTATUS Write(int port, unsigned address, const void* data, unsigned length);
    // The oldest written address not yet taken; kNoAddress when none.
    unsigned ReadHistory();
    // User-area blocks created so far.
    std::size_t UserBlocks() const;

private:
    std::unique_ptr<SoftwareBootstrapRegistersPimpl> m_pimpl;
};
