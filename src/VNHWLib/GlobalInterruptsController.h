#pragma once

// The controller of a board's PCIe bridge interrupt block (BAR 2): the
// pending-interrupt word, the bridge's enable mask, acknowledging, and turning
// the board's interrupt delivery to this process on and off. On a board shared
// between processes the sources belong to the service, so masking and
// unmasking do nothing there.
//
// ReadInterrupts, DisableAllInterrupts, EnableAllInterrupts and
// ResetAllInterrupts are register accesses only and are safe in signal
// context.

#include <json/json.h>

#include <cstdint>

#include "AbstractHWController.h"

class GlobalInterruptsController : public AbstractHWController {
public:
    static constexpr uint32_t kBar = 2;
    static constexpr uint64_t kLayoutWordOffset = 0;
    static constexpr uint32_t kNewLayoutBit = 1u << 0;
    static constexpr uint32_t kNotSharedServedMask = 0x808;     // interrupts 3 and 11
    static constexpr uint32_t kServiceSharedEnableMask = 0xFFFFFFF7;  // all but 3
    static constexpr uint32_t kOldLayoutEnableAll = 0xFFFF;
    static constexpr uint32_t kNewLayoutEnableAll = 0xFFFFFFFF;
    static constexpr uint32_t kRestartOption = 0x100;  // interrupted system calls restart

    // newLayoutCapable: the system capability "GlobalInterrupsConfigured".
    GlobalInterruptsController(VNHW_HANDLE_STRUCT& record, bool newLayoutCapable, const Json::Value& section);
    ~GlobalInterruptsController() override;

    VNHWSTATUS Init() override;
    VNHWSTATUS Uninit() override;
    void Reset() override {}
    // Registers the interrupt handler with the driver; on failure the DMA
    // facility is disabled.
    void DeviceEnable() override;
    void DeviceDisable() override;

    uint32_t ReadInterrupts() const;
    uint32_t ReadAllInterruptsEnableStatus() const;
    void DisableAllInterrupts() const;
    void EnableAllInterrupts() const;
    void ResetAllInterrupts() const;

    bool NewLayout() const { return (m_layoutWord & kNewLayoutBit) != 0; }

private:
    bool Shared() const;
    bool m_newLayoutCapable;
    uint32_t m_layoutWord = 0;
};
