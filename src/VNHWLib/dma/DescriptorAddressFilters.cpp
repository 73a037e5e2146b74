/*
 * Turns a JSON list of BAR address ranges into filter records on a device record. The loader
 * empties the record's old ranges, then reads the elements in order and adds each accepted range
 * at once. Small helpers check and convert the members, and a refusal travels back as a reason
 * text, which the loader logs before it returns an error status. The action and warning count come
 * from a global setting, not from the element.
 */
#include "DescriptorAddressFilters.h"

#include <string>
#include <utility>
#include <vector>

#include "Internal/VNHWLibLogger.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNFormatText.h"
#include "VNHexString.h"
#include "VNSettings.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// Priority of the loader's entry and exit records, read once per process.
int FilterScopePriority() {
    // The static is initialized on the first call only, so a later change of the setting has no
    // effect on the priority in this process.
    static const int priority = [] {
        uint32_t value = Poco::Message::PRIO_WARNING;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                  "LogLevel.Messages.JSON.FilteredAddresses", value, Poco::Message::PRIO_WARNING, true,
                                  nullptr);
        return static_cast<int>(value);
    }();
    return priority;
}

uint32_t WarnsSetting() {
    uint32_t warns = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWLib.FilteredRange.warns", warns, 1,
                              true, nullptr);
    return warns;
}

// 0 Block, positive Warn, negative Break.
VNHW_FilteredRange::Action ActionOfWarns(uint32_t warns) {
    // The setting is read as unsigned, so the sign must be recovered here: 0xFFFFFFFF becomes -1
    // and selects Break, whereas an unsigned comparison would take it for a large positive count
    // and select Warn.
    const int32_t signedWarns = static_cast<int32_t>(warns);
    if (signedWarns > 0) return VNHW_FilteredRange::Warn;
    if (signedWarns == 0) return VNHW_FilteredRange::Block;
    return VNHW_FilteredRange::Break;
}

// A member read as text: absent is empty, numbers and booleans give their
// text. False for arrays and objects, which have none.
bool TextMember(const Json::Value& element, const char* name, std::string& text) {
    // On a const value, operator[] returns a null value for a missing name and adds nothing, so an
    // absent member and an explicit null both give empty text.
    const Json::Value& member = element[name];
    if (member.isArray() || member.isObject()) return false;
    text = member.isNull() ? std::string() : member.asString();
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Pairs of hexadecimal digits, optionally after "0x"; false for any other
// character or an odd digit count.
bool ParseFakedContent(const std::string& text, std::vector<uint8_t>& bytes) {
    // Only a lower-case "0x" is skipped; in "0X12" the X is refused as a digit. Empty text, or
    // "0x" alone, succeeds with no bytes.
    size_t pos = text.compare(0, 2, "0x") == 0 ? 2 : 0;
    bytes.clear();
    for (; pos < text.size(); pos += 2) {
        // An odd digit count leaves a last digit without a partner; this check stops before that
        // digit is taken for a pair.
        if (pos + 1 >= text.size()) return false;
        const int high = HexDigit(text[pos]);
        const int low = HexDigit(text[pos + 1]);
        if (high < 0 || low < 0) return false;
        // The first digit is the high half: "0x1Aff" gives the bytes 0x1A and 0xFF.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Reads element k into `range`. Returns the reason when the element is
// refused, else an empty text; `skipped` tells an element with a negative BAR.
std::string LoadRange(const Json::Value& element, uint32_t k, VNHW_FilteredRange& range, bool& skipped) {
    skipped = false;
    if (!element.isObject()) return "Filtered range is not an object";
    const Json::Value& barMember = element["bar"];
    // JsonCpp also converts null, booleans and in-range reals to an integer, so an element without
    // "bar" passes this check and is read as BAR 0.
    if (!barMember.isConvertibleTo(Json::intValue)) return VNFormatText("\"bar\" of filtered range %u is not an integer", k);
    const int bar = barMember.asInt();
    if (bar < 0) {
        // The skip comes before the other members are looked at, so a malformed "start" or
        // "allow_values" in an element with a negative BAR does not make the load fail.
        skipped = true;
        return std::string();
    }

    std::string startText, endText, fakedText, comment;
    // Each name is paired with the string it fills, so one loop reads all four. The first member
    // that is an array or object ends the element with its name in the reason.
    for (const auto& member : {std::make_pair("start", &startText), std::make_pair("end", &endText),
                               std::make_pair("faked_content", &fakedText), std::make_pair("comment", &comment)}) {
        if (!TextMember(element, member.first, *member.second))
            return VNFormatText("\"%s\" of filtered range %u is not a text", member.first, k);
    }
    if (startText.empty()) return VNFormatText("\"start\" spec not found in filtered range %u", k);
    if (endText.empty()) {
        VNLOG(Poco::Message::PRIO_WARNING, "\"end\" spec not found in filtered range %u, assuming same as \"start\"",
              k);
        // The range then covers one address: a "start" of "0x40" alone gives 0x40 to 0x40.
        endText = startText;
    }

    const uint32_t warns = WarnsSetting();
    range.action = ActionOfWarns(warns);
    range.bar = static_cast<uint32_t>(bar);
    range.start = HexString2Uint64(startText);
    range.end = HexString2Uint64(endText);
    // The count is stored with its unsigned bits, also when it selected Block or Break; the log
    // below casts it back to show its sign.
    range.warns = warns;
    range.comment = comment;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Found filtered range in bar %d from 0x%X to 0x%X, action: %s, '%s', %d warns left", bar,
          static_cast<unsigned>(range.start), static_cast<unsigned>(range.end),
          pszFilteredRangeAction_C_Str(range.action), comment.c_str(), static_cast<int>(warns));

    const Json::Value& allowed = element["allow_values"];
    // An absent or null member leaves the set of allowed values empty and is no error.
    if (!allowed.isNull()) {
        if (!allowed.isArray()) return "'allow_values' is not an array";
        for (const Json::Value& value : allowed) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "Found allowed value for range:");
            if (!value.isString()) return "'allow_values' element is not a string";
            range.allowedValues.insert(HexString2Uint32(value.asString()));
        }
    }

    // Empty "faked_content" leaves the range with no faked bytes. This check comes last, so a
    // range refused here has already been logged as found.
    if (!ParseFakedContent(fakedText, range.fakedContent))
        return VNFormatText("Invalid input string in \"faked_content\" of filtered range %u", k);
    return std::string();
}

}  // namespace

const char* pszFilteredRangeAction_C_Str(VNHW_FilteredRange::Action action) {
    return VNHW_FilteredRange_Action_2_String(action);
}

VNHWSTATUS LoadDeviceJSON_FilteredAddresses(VNHW_HANDLE_STRUCT& record, const Json::Value& list) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     FilterScopePriority(), nullptr);
    if (!list.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, No \"bar_memory_filtered\" section or wrong value type "
                         "in device descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }

    // Clearing waits until the value is known to be an array. An empty array passes that test, so
    // it removes the old ranges and returns HW_OK.
    record.ClearFilteredRanges();
    for (Json::ArrayIndex k = 0; k < list.size(); ++k) {
        // A fresh range for each element keeps allowed values and faked bytes from carrying over
        // into the next one.
        VNHW_FilteredRange range;
        bool skipped = false;
        const std::string reason = LoadRange(list[k], k, range, skipped);
        if (!reason.empty()) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning HW_INVALID_JSON_FILE, %s", reason.c_str());
            return HW_INVALID_JSON_FILE;
        }
        if (!skipped) record.AddFilteredRange(range);
    }
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}
