#pragma once

// The SODIMM frame memory of a board: whether a module is required and
// present, and the module's part number, read from its SPD chip through an
// I2C sequence that the "DDR_Monitoring" section spells out. A process that
// shares the board with the service asks the service for the part number,
// so that one process drives the I2C bus.
//
//     "I2CController"          the I2C master of the sequence
//     "Sequence"               steps: "slave" ("0x..."), "operation"
//                              ("read" or "write"), optional "start", "end"
//                              (number or "0x..."), "data" ("0x.. 0x.."
//                              bytes)
//     "sodimm_required"        boolean
//     "sodimm_check_address"   number or "0x...": BAR 2 address of the
//                              presence register minus 4

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AbstractHWController.h"

class I2CController;

class DDRController : public AbstractHWController {
public:
    static constexpr uint64_t kDefaultCheckAddress = 0x7104;
    static constexpr uint32_t kPresenceBar = 2;
    static constexpr uint32_t kNotGiven = 0xFFFFFFFF;

    struct Step {
        bool write = false;
        uint8_t slave = 0;
        uint32_t start = kNotGiven;
        uint32_t end = kNotGiven;
        std::vector<uint8_t> data;
    };

    // A controller for the section, or null for a null section or a
    // malformed I2C master or sequence. The section's I2C master is appended
    // to the record's I2C controllers.
    static std::unique_ptr<DDRController> CreateInstance(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
    ~DDRController() override;

    // Sets the memory-module flags of the system controller and finds the
    // part number; HW_FAILED when the service does not give it.
    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    void GetPartNumber(std::string& partNumber) const { partNumber = m_partNumber; }
    // Bit 0 of the presence register at address + 4 in BAR 2.
    bool IsSodimmInstalled(uint64_t address) const;

    const std::vector<Step>& Sequence() const { return m_sequence; }

private:
    DDRController(VNHW_HANDLE_STRUCT& record, const Json::Value& section);
    VNHWSTATUS ReadPartNumberFromService();
    void ReadPartNumberLocally();

    std::shared_ptr<I2CController> m_i2c;
    std::vector<Step> m_sequence;
    std::string m_partNumber;
    uint64_t m_checkAddress = kDefaultCheckAddress;
};
