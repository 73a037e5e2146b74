/*
 * Picks the decoder block's address once, in the constructor; Init only reports HW_OK.
 */
#include "DecoderController.h"

#include "DescriptorMember.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

DecoderController::DecoderController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section)
    : AbstractHWController(record, section) {
    // The section's "base" counts only when configured is set, with kDefaultBase as its fallback.
    m_baseAddress = configured ? DescriptorMember::Value32(section, "base", kDefaultBase) : kDefaultBase;
    VNLOG(Poco::Message::PRIO_DEBUG, "Decoder block at 0x%X (%s)", m_baseAddress,
          configured ? "descriptor" : "default");
}

VNHWSTATUS DecoderController::Init() {
    m_status = HW_OK;
    return m_status;
}
