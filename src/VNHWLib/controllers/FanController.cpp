/*
 * Builds a fan controller only from a section that passes each check in CreateInstance; a refused
 * one is logged and the half-built object is freed with its unique_ptr.
 */
#include "FanController.h"

#include "DescriptorMember.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

std::unique_ptr<FanController> FanController::CreateInstance(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (section.isNull()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "null json object passed, no instance will be created");
        return nullptr;
    }
    std::unique_ptr<FanController> controller(new FanController(record, section));
    if (!controller->IsPlacementValid()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "base controller construction failed, no instance will be created");
        return nullptr;
    }
    const Json::Value& formula = section["formula_type"];
    if (!DescriptorMember::IsInteger(formula)) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "\"formula_type\" not specified or invalid, no instance will be created");
        return nullptr;
    }
    const int64_t type = formula.asInt64();
    // Compared in 64 bits, before any narrowing, so 0x100000001 is refused and not cut down to 1.
    if (type != 1 && type != 2) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "\"formula_type\" value %d is invalid, no instance will be created", static_cast<int>(type));
        return nullptr;
    }
    // Type 1 is stored as 0 and type 2 as 1, within the two mask bits; the other bits of m_flags
    // are kept.
    controller->m_flags = (controller->m_flags & ~kFormulaMask) | static_cast<uint32_t>(type - 1);
    return controller;
}

VNHWSTATUS FanController::Init() {
    m_status = HW_OK;
    return m_status;
}
