/*
 * Supplies the two operations in which this board kind differs from the base, one of them a
 * monitor step that reports 0 without touching the context.
 */
#include "device/VNFG_PelmarQRT_Device.h"

#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("vnfg_device_qrt");

VNFG_PelmarQRT_Device::~VNFG_PelmarQRT_Device() = default;

// A replacement missing from this mask would be taken for the base's by callers that ask
// Overrides.
uint64_t VNFG_PelmarQRT_Device::OverriddenSlots() const {
    return SlotBit(Slot_VeryBigStepToBeRedesigned) | SlotBit(Slot_CameraXMLFileName);
}

uint32_t VNFG_PelmarQRT_Device::VeryBigStepToBeRedesigned(MonitorSystemStateRoutineContext& /*context*/) { return 0; }

std::string VNFG_PelmarQRT_Device::CameraXMLFileName() const { return "PelmarQRT_Virtual_Camera.xml"; }
