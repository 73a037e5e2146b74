#pragma once

// Controllers of the board's interrupt sources. An InterruptController stands
// for one FPGA interrupt source: its number, its enable register and how the
// interrupt path dispatches it. A DMAController is the interrupt controller of
// one DMA channel and also carries the channel's description and the register
// base of its scatter-gather dispatcher.
//
// The descriptor loaders construct them and fill the fields; the device record
// keeps them in its two controller lists, indexed by interrupt number.

#include <json/json.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "AbstractHWController.h"
#include "StreamHardwareChannel.h"

struct VNHWMSG_DETAILS;

class InterruptController : public AbstractHWController {
public:
    enum Kind : uint32_t { KIND_INTERRUPT = 0, KIND_DMA = 1 };
    // How the interrupt path hands on what the controller's meta queue holds.
    enum DispatchMode : uint32_t {
        DISPATCH_HW_MESSAGE = 0,  // the device's hardware-message callbacks
        DISPATCH_DMA_FRAME = 1,   // frame completions to the stream-handler threads
        DISPATCH_BROADCAST = 2,   // the service broadcast of a shared board
    };
    static constexpr uint32_t kBroadcastInterrupt = 11;
    static constexpr size_t kHistoryCapacity = 9;
    static constexpr uint32_t kHistoryFill = 0xDEADFACE;
    static constexpr uint32_t kEnableBar = 2;

    InterruptController(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
    ~InterruptController() override;

    // HW_OK when the placement is valid, else HW_UNKNOWN_ERROR; kept as status.
    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}
    // Serves interrupt n outside the meta queue; nothing here.
    virtual void ProcessInterrupt(int n) { (void)n; }
    // 0: the message was not handled.
    virtual int GenericMsgHandler(VNHWMSG_DETAILS* message) {
        (void)message;
        return 0;
    }

    // The interrupt number; 11 on a shared board of the service process makes
    // the controller broadcast its messages.
    void SetInterrupt(uint32_t n);
    // Writes 1 or 0 to the enable register.
    VNHWSTATUS InterruptEnable(bool on);

    // Status history, a ring of the last nine status words. Push takes no
    // lock: one pusher (the interrupt path) at a time.
    void PushStatus(uint32_t status);
    std::vector<uint32_t> StatusHistory() const;  // oldest first
    void LogStatusRegisterHistory() const;

    uint32_t enableRegister = 0xFFFFFFFF;  // BAR 2 offset
    uint32_t interruptNumber = 0xFFFFFFFF;
    uint32_t kind = KIND_INTERRUPT;
    uint32_t dispatchMode = DISPATCH_HW_MESSAGE;
    bool active = true;
    // Interrupts are read from the controller's meta queue; command
    // controllers that serve their interrupts themselves clear it.
    bool meta = true;

private:
    std::array<std::atomic<uint32_t>, kHistoryCapacity> m_history{};
    std::atomic<uint32_t> m_historyWrite{0};  // next position to write
    std::atomic<uint32_t> m_historyCount{0};
};

class DMAController : public InterruptController {
public:
    static constexpr uint32_t kChannelIrqEnableOffset = 0x40;

    DMAController(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
    ~DMAController() override;

    // HW_OK; stores nothing.
    VNHWSTATUS Init() override;

    StreamHardwareChannel channel;
    uint32_t dispatcherBase = 0xFFFFFFFF;  // BAR 2 offset of the SG-DMA dispatcher
};
