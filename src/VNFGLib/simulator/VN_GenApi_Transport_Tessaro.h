#pragma once

// The GenApi port of the camera-simulator board's own camera node map. The
// features live as registers of the simulated camera, reached through the
// two functions its creator installs (the simulator calls
// VNCS_ReadBootstrapRegs and VNCS_WriteBootstrapRegs); a few come from the
// board itself:
//   VOD_ADDRESS          bits 0-7 of the link-driver register 0x180010
//   PREEMPHASIS_ADDRESS  bits 8-15 of the same register
//   TESSAROXML_MACOM_VALUE_ADDRESS  the speed-control chip register chosen
//                        by TESSAROXML_MACOM_REG_ADDRESS and
//                        TESSAROXML_MACOM_CHIP_SELECT_ADDRESS
// Writes of VOD and pre-emphasis go to the board and are also stored.
// Accesses that pass 0x1FFFFFFF fail like every other failed access, with a
// GenICam exception naming the address (status 0xFFFF).

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWHandle.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

class VNFG_API VN_GenApi_Transport_Tessaro : public VN_GenApi_Transport_Abstract {
public:
    typedef uint32_t (*ReadFunction)(unsigned handle, unsigned address, void* buffer, unsigned length);
    typedef uint32_t (*WriteFunction)(unsigned handle, unsigned address, const void* data, unsigned length);

    VN_GenApi_Transport_Tessaro(unsigned handle, VNHWHANDLE board);
    ~VN_GenApi_Transport_Tessaro() override;

    void set_transport_interfaces(ReadFunction read, WriteFunction write);

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;
    // Copies the board's VOD and pre-emphasis into their registers.
    void SyncHardwareAndLogicalAddresses() override;

    // `count` board registers at base + offset; a failed access throws with
    // status 0xFFFF.
    void ReadRegs(unsigned base, unsigned offset, unsigned count, unsigned* buffer);
    void WriteRegs(unsigned base, unsigned offset, unsigned count, const unsigned* buffer);

private:
    uint32_t ReadWord(unsigned address);
    void Forward(bool write, void* buffer, int64_t address, int64_t length);
    void UpdateLinkDriver(uint32_t mask, uint32_t shift, uint32_t value, const char* name);

    ReadFunction m_read = nullptr;
    WriteFunction m_write = nullptr;
    unsigned m_handle;
    VNHWHANDLE m_board;
};
