#pragma once

// The controller of a board's global interrupt block behind the PCIe bridge
// (BAR 2): the layout word, the pending-interrupt word, the enable mask, and
// the board's interrupt delivery to this process.
//
// Init decides which interrupt numbers this process serves (the device
// record's served-interrupt mask):
//   - board not shared: interrupts 3 and 11 outside the service, none in it;
//     every source is masked;
//   - shared board, in the service: every number; on the new layout every
//     source but 3 is enabled; interrupt delivery is connected;
//   - shared board, elsewhere: none, and no register is written (the block
//     belongs to the service).
//
// DeviceEnable and DeviceDisable of all boards of the process are serialised
// by one lock; the asynchronous logger runs from the first board whose
// delivery is connected to the last one disconnected.
//
// ReadInterrupts, DisableAllInterrupts, EnableAllInterrupts and
// ResetAllInterrupts touch registers only (a failed enable-mask check logs
// through the asynchronous logger) and may run in signal context.

#include <json/json.h>

#include <cstdint>
#include <memory>

#include "AbstractHWController.h"

class GlobalInterrupsControllerPimpl;

class GlobalInterruptsController : public AbstractHWController {
public:
    // hasLayoutRegister: the system capability "GlobalInterrupsConfigured".
    // The controller is valid whatever the section holds.
    GlobalInterruptsController(VNHW_HANDLE_STRUCT& record, bool hasLayoutRegister, const Json::Value& section);
    ~GlobalInterruptsController() override;

    VNHWSTATUS Init() override;
    VNHWSTATUS Uninit() override;
    void Reset() override {}
    // Connects the board's interrupt delivery to the interrupt handler. On
    // failure the DMA facility is disabled.
    void DeviceEnable() override;
    void DeviceDisable() override;

    // The pending-interrupt word of the layout in use.
    uint32_t ReadInterrupts() const;
    uint32_t ReadAllInterruptsEnableStatus() const;
    // Both do nothing on a shared board.
    void DisableAllInterrupts() const;
    void EnableAllInterrupts() const;
    // Acknowledges every pending interrupt (old layout only).
    void ResetAllInterrupts() const;

    // The layout word read by Init has bit 0 set.
    bool NewLayout() const;

private:
    std::unique_ptr<GlobalInterrupsControllerPimpl> m_pimpl;
};
