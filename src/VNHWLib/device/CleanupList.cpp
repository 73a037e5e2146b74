/*
 * Turns a JSON list into register writes and stores them in the device record in list order;
 * nothing here touches the hardware. The loader checks the shape of each element, and
 * CleanupValueOf reduces its address and value to numbers.
 */
#include "CleanupList.h"

#include "Internal/VNHWLibLogger.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNHexString.h"
#include "VNSettings.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// Priority of the loader's entry and exit records, read once per process.
int ScopePriority() {
    static const int priority = [] {
        uint32_t value = Poco::Message::PRIO_WARNING;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                  "LogLevel.Messages.JSON.CleanupSequence", value, Poco::Message::PRIO_WARNING, true,
                                  nullptr);
        return static_cast<int>(value);
    }();
    return priority;
}

}  // namespace

uint32_t CleanupValueOf(const Json::Value& value) {
    if (value.isString()) return HexString2Uint32(value.asString());
    if (value.isArray()) {
        uint32_t sum = 0;
        // Recursion lets an array mix numbers, texts and further arrays: ["0x1000", 32] gives
        // 0x1020. An empty array gives 0.
        for (const Json::Value& element : value) sum += CleanupValueOf(element);
        return sum;
    }
    // A negative number, or one beyond 32 bits, is not convertible and falls through to 0; true
    // counts as 1.
    if (value.isConvertibleTo(Json::uintValue)) return value.asUInt();
    return 0;
}

VNHWSTATUS LoadDeviceJSON_CleanupSequence(VNHW_HANDLE_STRUCT& record, const Json::Value& list) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, ScopePriority(),
                                     nullptr);
    if (!list.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, No \"CleanupSequence\" section or wrong value type in "
                         "device descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }

    record.cleanupSequence.clear();
    for (Json::ArrayIndex k = 0; k < list.size(); ++k) {
        const Json::Value& element = list[k];
        if (!element.isObject()) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning HW_INVALID_JSON_FILE, Cleanup command is not an object");
            return HW_INVALID_JSON_FILE;
        }
        // Looking up a missing key in a const Json::Value yields null, so an absent address and an
        // explicit null are both skipped. This happens before "bar" is checked, so a skipped
        // element may have a malformed one.
        if (element["address"].isNull()) continue;
        const Json::Value& bar = element["bar"];
        // Guards the asUInt call below, which throws on a value it cannot convert. Null is
        // convertible, so a missing "bar" passes and means 0.
        if (!bar.isConvertibleTo(Json::uintValue)) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning HW_INVALID_JSON_FILE, \"bar\" of cleanup command %u is not an unsigned integer",
                             k);
            return HW_INVALID_JSON_FILE;
        }
        VNHW_HANDLE_STRUCT::WD_TRANSFER_VN transfer;
        transfer.address = CleanupValueOf(element["address"]);
        transfer.bar = bar.asUInt();
        // A missing "value" is null as well and becomes a write of 0.
        transfer.value = CleanupValueOf(element["value"]);
        record.cleanupSequence.push_back(transfer);
    }
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}
