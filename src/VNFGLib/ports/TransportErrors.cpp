/*
 * Formats the text of a failed port access and throws it as a GenICam exception. The four
 * reporting functions share one formatter and one thrower; the two Transport forms log the text
 * before they throw, the other two do not log.
 */
#include "ports/TransportErrors.h"

#include <cstdio>

#include "GCException.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("GenApi_Transport");

namespace {

constexpr const char* kSource = "VN_GenApi_Transport";

std::string TransportText(bool write, unsigned long address, const char* valueName, unsigned int value) {
    // The longest text, with a 16-digit address and an 8-digit value, takes 67 characters plus the
    // terminator, so it fits; snprintf would cut a longer one.
    char text[96];
    std::snprintf(text, sizeof(text), "Error %s address 0x%lx, %s 0x%x", write ? "writing to" : "reading from", address,
                  valueName, value);
    return text;
}

[[noreturn]] void Throw(const std::string& message) { throw GenICam::GenericException(message.c_str(), kSource, 0); }

}  // namespace

std::string TransportErrorText(bool write, unsigned long address, uint32_t status) {
    return TransportText(write, address, "status", status);
}

void GenApi_Transport_ErrorMsg(bool write, unsigned long address, uint32_t status) {
    const std::string message = TransportErrorText(write, address, status);
    VNLOG(Poco::Message::PRIO_ERROR, "VN_GenApi_Transport is throwing GenICam::GenericException: '%s'",
          message.c_str());
    Throw(message);
}

void GenApi_Transport_ErrorMsgNew(bool write, unsigned long address, unsigned int result) {
    const std::string message = TransportText(write, address, "VN_RESULT", result);
    VNLOG(Poco::Message::PRIO_ERROR, "VN_GenApi_Transport is throwing GenICam::GenericException: '%s'",
          message.c_str());
    Throw(message);
}

// The cast only changes how a negative address prints: a 64-bit -1 appears as 0xffffffffffffffff.
void GenApi_ReadErrorMsg(long address, uint32_t status) {
    Throw(TransportErrorText(false, static_cast<unsigned long>(address), status));
}

void GenApi_WriteErrorMsg(long address, uint32_t status) {
    Throw(TransportErrorText(true, static_cast<unsigned long>(address), status));
}
