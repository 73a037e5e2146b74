/*
 * Takes a block's placement from its descriptor section and gives subclasses register access that
 * checks the record's driver first. The constructor does all the reading but only notes whether
 * the placement held; Init turns that note into a status, so a bad section shows up there.
 */
#include "AbstractHWController.h"

#include "DEVICE_INFO_DATA.h"
#include "Internal/VNHWHandleCheck.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNHexString.h"
#include "VNLogger.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

// The section is copied and need not outlive the controller; the record is held by reference and
// must.
AbstractHWController::AbstractHWController(VNHW_HANDLE_STRUCT& record, const Json::Value& section)
    : m_record(record), m_descriptor(section) {
    if (!section.isNull()) ReadPlacement(section);
}

AbstractHWController::~AbstractHWController() = default;

void AbstractHWController::ReadPlacement(const Json::Value& section) {
    const Json::Value& bar = section["bar"];
    if (bar.isInt()) m_bar = static_cast<uint32_t>(bar.asInt());
    const Json::Value& base = section["base_address"];
    if (base.isString()) m_baseAddress = HexString2Uint32(base.asString());

    // Without a capability address the placement counts as valid even if bar or base is missing,
    // so users of those must be ready for NO_PLACEMENT.
    const Json::Value& capabilitiesAddress = section["capabilities_address"];
    if (!capabilitiesAddress.isString()) {
        m_placementValid = true;
        return;
    }
    if (m_bar == NO_PLACEMENT) {
        VNLOG(Poco::Message::PRIO_ERROR, "\"capabilities_address\" specified without \"bar\" or \"csr_bar\"");
        return;
    }
    if (m_baseAddress == NO_PLACEMENT) {
        VNLOG(Poco::Message::PRIO_ERROR, "\"capabilities_address\" specified without \"base_address\"");
        return;
    }
    // The read's result is not checked: a refused read leaves the word as is.
    const uint64_t offset = static_cast<uint64_t>(m_baseAddress) + HexString2Uint32(capabilitiesAddress.asString());
    // A base of 0x8000 and a capability address of 0x10 read one word at 0x8010; the sum is 64
    // bits wide and cannot wrap.
    ReadRegisters(m_bar, offset, &m_capabilities, 1);
    m_placementValid = true;
}

VNHWSTATUS AbstractHWController::ReadRegisters(uint32_t bar, uint64_t offset, void* buffer, uint32_t words) const {
    // Checked on every access, before the board entry is dereferenced.
    const VNHWSTATUS status = VNHW_CheckDriverOf(m_record);
    if (status != HW_OK) return status;
    return VNHW_RegisterRead_block(*m_record.boardEntry->driverTable, m_record.driverDevice, bar, offset, buffer,
                                   words);
}

VNHWSTATUS AbstractHWController::WriteRegister32(uint32_t bar, uint64_t offset, uint32_t value) const {
    const VNHWSTATUS status = VNHW_CheckDriverOf(m_record);
    if (status != HW_OK) return status;
    return VNHW_RegisterWrite_block(*m_record.boardEntry->driverTable, m_record.driverDevice, bar, offset, &value, 1);
}

VNHWSTATUS AbstractHWController::Init() {
    m_status = m_placementValid ? HW_OK : HW_UNKNOWN_ERROR;
    return m_status;
}

VNHWSTATUS AbstractHWController::Uninit() { return HW_OK; }

bool AbstractHWController::SupportsInterProcessGrabberSharing() const { return true; }
