/*
 * Fixes the CSR address at construction and gives derived classes one write that skips a grabber
 * without CSR.
 */
#include "GrabberCSRController.h"

#include "DescriptorMember.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"

GrabberCSRController::GrabberCSRController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section)
    : AbstractHWController(record, section) {
    // Otherwise the section's "base" is ignored and the default address stays.
    if (configured) m_csrAddress = DescriptorMember::Hex32(section, "base", kDefaultAddress);
}

void GrabberCSRController::WriteCSR(uint32_t value) const {
    if (m_csrAddress == kNoCSR) return;
    uint32_t word = value;
    VNHW_RegisterWriteEx(VNHWHANDLE(m_record.handle), m_csrAddress, &word, 1);
}
