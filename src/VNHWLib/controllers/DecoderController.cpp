#include "DecoderController.h"

#include "DescriptorMember.h"

DecoderController::DecoderController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section)
    : AbstractHWController(record, section) {
    m_baseAddress = configured ? DescriptorMember::Value32(section, "base", kDefaultBase) : kDefaultBase;
}

VNHWSTATUS DecoderController::Init() {
    m_status = HW_OK;
    return m_status;
}
