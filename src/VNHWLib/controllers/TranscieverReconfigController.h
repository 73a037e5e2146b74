#pragma once

// Controller of the board's reconfigurable transceivers. This base is what a
// board without such transceivers gets: it is built with no descriptor
// section, initialises successfully and does nothing.

#include <cstdint>

#include "AbstractHWController.h"

class TranscieverReconfigController : public AbstractHWController {
public:
    // Forward-error-correction counters of a link.
    enum FECCounterType : uint32_t {
        Corrected = 0,
        Corrupted = 1,
    };

    explicit TranscieverReconfigController(VNHW_HANDLE_STRUCT& record, const Json::Value& section = Json::Value())
        : AbstractHWController(record, section) {}

    VNHWSTATUS Init() override { return HW_OK; }
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // Reads a forward-error-correction counter of a channel; the base has
    // none and leaves `value` untouched.
    virtual VNHWSTATUS GetFECCounterValue(uint64_t channel, FECCounterType type, uint32_t* value) {
        (void)channel;
        (void)type;
        (void)value;
        return HW_NOT_FOUND;
    }
};
