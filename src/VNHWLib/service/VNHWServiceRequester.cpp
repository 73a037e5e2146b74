/*
 * Composes the text requests for the service and carries them out over one REQ requester shared by
 * the whole process. The builders in VNHWServiceRequests only return strings, with fields
 * separated by colons; VNHW_RequestService sends such a string and hands back the reply, and
 * VNHW_IsServiceAck then tells an acknowledgement from anything else and cuts out the data behind
 * its prefix. Callers on several threads queue on one mutex, so a slow exchange holds up the
 * others.
 */
#include "Internal/VNHWServiceRequester.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "Internal/VNHWFrame.h"
#include "Internal/VNHWLibLogger.h"
#include "VNHWSharedObjectNames.h"
#include "VNIPC.h"
#include "VNSettings.h"

VNHWLIB_BIND_UNIT_LOGGER();

const char* const VNHW_SERVICE_ACK = "T:ACK:";
const char* const VNHW_SERVICE_NACK = "T:NACK:";

namespace {

constexpr const char* kAddressSetting = "VNServiceIpcAddress";
constexpr const char* kDefaultAddress = "VNDaemon";

std::string RequesterAddress() {
    VORN::kcstring address;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, kAddressSetting, address, kDefaultAddress,
                          true, nullptr);
    return address.str();
}

// One request and its reply are one exchange on the REQ socket; a second
// send before the reply would cancel the first request.
std::mutex& ExchangeMutex() {
    static std::mutex s_mutex;
    return s_mutex;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string HandleField(VNHWHANDLE handle) { return std::string(VNHW_REQUEST_FIELD_HWHANDLE) + Hex(handle.value()); }

}  // namespace

// The address setting is read once, when the first call builds the requester; changing it later
// has no effect on a running process.
VNIPC::Requester* GetIpcRequester() {
    // Never destroyed: threads still in the library use it while the process exits.
    static VNIPC::Requester& s_requester = *new VNIPC::Requester(RequesterAddress(), VNIPC::Protocol::REQ);
    return &s_requester;
}

std::string VNHW_RequestService(const std::string& request) {
    VNIPC::Requester* requester = GetIpcRequester();
    // Stays empty unless Request fills it, and VNHW_IsServiceAck takes an empty reply as not
    // acknowledged.
    std::string reply;
    std::lock_guard<std::mutex> exchange(ExchangeMutex());
    requester->Request(request, reply);
    return reply;
}

bool VNHW_IsServiceAck(const std::string& reply, std::string* data) {
    const std::string ack(VNHW_SERVICE_ACK);
    // compare stops at the end of a short or empty reply, which then just differs. "T:ACK:1f"
    // yields "1f"; on a mismatch *data is left as it was.
    if (reply.compare(0, ack.size(), ack) != 0) return false;
    if (data != nullptr) *data = reply.substr(ack.size());
    return true;
}

namespace VNHWServiceRequests {

std::string IsInterprocessSupported(const WD_PCI_SLOT& slot) {
    return std::string("T:IsInterprocessSupported:") + VNHW_REQUEST_FIELD_PCI +
           ConstructUniqueString(static_cast<int>(slot.dwBus), static_cast<int>(slot.dwSlot),
                                 static_cast<int>(slot.dwFunction));
}

std::string FlashRead(VNHWHANDLE handle, uint32_t address, uint32_t count) {
    // The address goes out in hex without a prefix but the count in decimal: address 0x100 and
    // count 16 end the request with ":100:16".
    return "T:FlashRead:" + HandleField(handle) + ":" + Hex(address) + ":" + std::to_string(count);
}

std::string FlashWrite(VNHWHANDLE handle, uint32_t address, const uint8_t* data, std::size_t length) {
    std::string text = "T:FlashWrite:" + HandleField(handle) + ":" + Hex(address) + ":";
    static const char kDigits[] = "0123456789abcdef";
    // Two digits per byte, high half first: 0x3C is appended as "3c".
    text.reserve(text.size() + 2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

std::string DdrPartNumberRead(VNHWHANDLE handle) { return "T:DDR_PN_READ:" + HandleField(handle); }

}  // namespace VNHWServiceRequests
