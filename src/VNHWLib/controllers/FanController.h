#pragma once

// The fan block of a board. The controller records the block's placement and
// capability word and the formula by which the upper layers turn the block's
// readings into a fan speed: bits 0-1 of its flags word hold the descriptor's
// "formula_type" (1 or 2) minus 1.

#include <json/json.h>

#include <cstdint>
#include <memory>

#include "AbstractHWController.h"

class FanController : public AbstractHWController {
public:
    static constexpr uint32_t kFormulaMask = 0x3;

    // A controller for the "FanController" section, or null for a null
    // section, a section without a valid placement, or a "formula_type" that
    // is not the integer 1 or 2.
    static std::unique_ptr<FanController> CreateInstance(VNHW_HANDLE_STRUCT& record, const Json::Value& section);

    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    uint32_t FormulaFlags() const { return m_flags; }

private:
    FanController(VNHW_HANDLE_STRUCT& record, const Json::Value& section) : AbstractHWController(record, section) {}

    uint32_t m_flags = 0;
};
