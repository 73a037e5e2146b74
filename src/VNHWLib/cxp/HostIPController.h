#pragma once

// Base of the host-IP controllers, which reach the cameras through a host IP
// core of the firmware instead of a software command channel. This base is
// what a board without such a core gets: it reads only the placement members
// of its section and refuses every camera operation with
// HW_OPERATION_BLOCKED.

#include <json/json.h>

#include <cstdint>

#include "AbstractHWController.h"

// Direction of a camera register transfer.
enum HostTransferDirection : uint32_t {
    HostToDevice = 0,  // write to the camera
    DeviceToHost = 1,  // read from the camera
};

class HostIPController : public AbstractHWController {
public:
    HostIPController(VNHW_HANDLE_STRUCT& record, const Json::Value& section) : AbstractHWController(record, section) {}

    VNHWSTATUS Init() override { return HW_OK; }
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // A register of the core's window of one link.
    virtual VNHWSTATUS ChannelControlRead(uint32_t channel, uint32_t offset, uint32_t* value);
    virtual VNHWSTATUS ChannelControlWrite(uint32_t channel, uint32_t offset, uint32_t value);
    // One camera register read or write on a link; timeout8ns 0xFFFFFFFF
    // keeps the core's command time-out.
    virtual VNHWSTATUS RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size,
                                          uint64_t burstCount, uint32_t timeout8ns, HostTransferDirection direction,
                                          bool checkStatus);
    // Whether the core runs links at the speed code.
    virtual bool IsSpeedSupported(uint32_t speed) const;
};
