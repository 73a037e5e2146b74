// Flash reads and writes for the processes that share a board with the
// service. Every range is checked against the board's flash, and a read
// against the most one request reads, before any buffer is made.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VNHWBoardInfo.h"
#include "VNHWFlashAccess.h"
#include "cxp_control_dump.h"
#include "VNServiceLogger.h"
#include "VNServicePimpl.h"
#include "VNServiceProtocol.h"
#include "VNServiceReplies.h"
#include "VNServiceRequestText.h"

VNSERVICE_BIND_UNIT_LOGGER("VNService");

using VNServiceReply::Ack;
using VNServiceReply::AckIf;
using VNServiceReply::Nack;

namespace {

constexpr int kHexadecimal = 16;
constexpr int kDecimal = 10;

// "HWHANDLE:<handle>:<address>:<third field>", the handle and the address
// hexadecimal.
struct FlashBody {
    VNHWHANDLE handle{0};
    int32_t address = 0;
    std::string third;
};

// Reads a flash body; on failure the refusal reply.
bool ParseFlashBody(const std::string& body, FlashBody& parsed, std::string& refusal) {
    if (!VNServiceText::StartsWith(body, SERVICE_TXT_FIELD_HWHANDLE)) {
        refusal = Nack("VNHWHANDLE must be specified for this request");
        return false;
    }
    const std::vector<std::string> fields =
        VNServiceText::SplitFields(body.substr(std::strlen(SERVICE_TXT_FIELD_HWHANDLE)), ':');
    if (fields.size() < 3) {
        refusal = Nack("Message body must contain at least 3 fields separated by ':'");
        return false;
    }
    int32_t handle = 0;
    if (!VNServiceText::ParseInt32(fields[0], kHexadecimal, handle)) {
        refusal = Nack("VNHWHANDLE '" + fields[0] + "' is not a hexadecimal signed 32-bit number");
        return false;
    }
    if (!VNServiceText::ParseInt32(fields[1], kHexadecimal, parsed.address)) {
        refusal = Nack("Flash address '" + fields[1] + "' is not a hexadecimal signed 32-bit number");
        return false;
    }
    parsed.handle = VNHWHANDLE(static_cast<unsigned>(handle));
    parsed.third = fields[2];
    return true;
}

// The size of the board's flash; false when the handle names no open board.
bool FlashSizeOf(VNHWHANDLE handle, uint32_t& size) {
    VNHWINFO info;
    if (VNHW_GetInfo(handle, &info) != HW_OK) return false;
    size = info.flashSize;
    return true;
}

// Whether `count` bytes from `address` lie inside the board's flash; on
// failure the refusal reply.
bool CheckFlashRange(VNHWHANDLE handle, int32_t address, int64_t count, std::string& refusal) {
    uint32_t flashSize = 0;
    if (!FlashSizeOf(handle, flashSize)) {
        char text[64];
        std::snprintf(text, sizeof text, "VNHWHANDLE 0x%X names no open board", handle.value());
        refusal = Nack(text);
        return false;
    }
    if (address < 0 || static_cast<uint64_t>(address) >= flashSize ||
        static_cast<uint64_t>(address) + static_cast<uint64_t>(count) > flashSize) {
        char text[128];
        std::snprintf(text, sizeof text, "%lld bytes at address 0x%X do not lie inside the flash of %u bytes",
                      static_cast<long long>(count), static_cast<unsigned>(address), flashSize);
        refusal = Nack(text);
        return false;
    }
    return true;
}

}  // namespace

std::string VNServicePimpl::OnFlashRead(const std::string&, const std::string& body) {
    FlashBody parsed;
    std::string refusal;
    if (!ParseFlashBody(body, parsed, refusal)) return refusal;
    int32_t count = 0;
    if (!VNServiceText::ParseInt32(parsed.third, kDecimal, count))
        return Nack("Byte count '" + parsed.third + "' is not a decimal signed 32-bit number");
    if (count < 1) return Nack("Byte count " + std::to_string(count) + " is not positive");
    if (!CheckFlashRange(parsed.handle, parsed.address, count, refusal)) return refusal;
    // One request holds the service for its read alone, and its reply must
    // fit what a client receives.
    if (static_cast<std::size_t>(count) > VNSERVICE_FLASH_READ_MAX)
        return Nack(std::to_string(count) + " bytes are more than one request reads (" +
                    std::to_string(VNSERVICE_FLASH_READ_MAX) + ")");

    std::vector<uint8_t> data(static_cast<std::size_t>(count));
    if (VNHW_ReadFlash(parsed.handle, static_cast<unsigned>(parsed.address), data.data(), static_cast<unsigned>(count),
                       false) != HW_OK)
        return Nack();
    return Ack(data2hexstr(data.size(), data.data(), "", ""));
}

std::string VNServicePimpl::OnFlashWrite(const std::string&, const std::string& body) {
    FlashBody parsed;
    std::string refusal;
    if (!ParseFlashBody(body, parsed, refusal)) return refusal;
    const std::vector<uint8_t> data = VNServiceText::HexStringToBytes(parsed.third);
    if (!CheckFlashRange(parsed.handle, parsed.address, static_cast<int64_t>(data.size()), refusal)) return refusal;

    VNSERVICE_LOG(Poco::Message::PRIO_DEBUG, "[1024]: Writing to flash at address 0x%X: '%s'",
                  static_cast<unsigned>(parsed.address), data2hexstr(data.size(), data.data(), "", "").c_str());
    return AckIf(VNHW_WriteFlash(parsed.handle, static_cast<unsigned>(parsed.address), data.data(),
                                 static_cast<unsigned>(data.size()), false) == HW_OK);
}
