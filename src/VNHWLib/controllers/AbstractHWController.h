#pragma once

// Base of every board controller. A controller drives one FPGA block of a
// board; it is built from one section of the device descriptor, which gives
// the block's placement:
//
//     "bar"                   integer, PCI BAR of the block
//     "base_address"          "0x..." text, register base in that BAR
//     "capabilities_address"  "0x..." text, offset of the block's capability
//                             word from the base address
//
// The device open, reset and close call the virtual operations below on
// every controller; subclasses append their own operations after them.

#include <json/json.h>

#include <cstdint>

#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

class AbstractHWController {
public:
    // Placement value meaning "not given".
    static constexpr uint32_t NO_PLACEMENT = 0xFFFFFFFF;

    // Reads the placement of `section` and, when it names a capability
    // register, the block's capability word from the board. A null section
    // leaves the placement not valid.
    AbstractHWController(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
    virtual ~AbstractHWController();

    AbstractHWController(const AbstractHWController&) = delete;
    AbstractHWController& operator=(const AbstractHWController&) = delete;

    // HW_OK when the placement is valid, else HW_UNKNOWN_ERROR; the result is
    // also kept as the controller's status.
    virtual VNHWSTATUS Init();
    virtual VNHWSTATUS Uninit();
    virtual void Reset() = 0;
    virtual void DeviceEnable() = 0;
    virtual void DeviceDisable() = 0;
    // Whether several processes may use the block of one board at a time.
    virtual bool SupportsInterProcessGrabberSharing() const;

    VNHW_HANDLE_STRUCT& Record() const { return m_record; }
    uint32_t Bar() const { return m_bar; }
    uint32_t BaseAddress() const { return m_baseAddress; }
    uint32_t Capabilities() const { return m_capabilities; }
    bool IsPlacementValid() const { return m_placementValid; }
    const Json::Value& Descriptor() const { return m_descriptor; }
    // Result of the last Init; HW_UNKNOWN_ERROR before the first.
    VNHWSTATUS Status() const { return m_status; }

protected:
    // 32-bit register access of the device: `words` words at `offset` of
    // `bar`. HW_DEVICE_NOT_OPEN or HW_CANNOT_LOAD_LIBRARY when the record has
    // no driver, HW_NOT_FOUND when the driver refuses.
    VNHWSTATUS ReadRegisters(uint32_t bar, uint64_t offset, void* buffer, uint32_t words) const;
    VNHWSTATUS WriteRegister32(uint32_t bar, uint64_t offset, uint32_t value) const;

    VNHW_HANDLE_STRUCT& m_record;
    uint32_t m_bar = NO_PLACEMENT;
    uint32_t m_baseAddress = NO_PLACEMENT;
    uint32_t m_capabilities = 0;
    bool m_placementValid = false;
    Json::Value m_descriptor;
    VNHWSTATUS m_status = HW_UNKNOWN_ERROR;

private:
    void ReadPlacement(const Json::Value& section);
};
