#pragma once

// Requests of the hardware layer to the service: short texts sent through one
// process-wide requester on the endpoint named by the conf setting
// "VNServiceIpcAddress" (default "VNDaemon"). A reply is "T:ACK:" followed by
// data, "T:NACK:" followed by an explanation, or empty when the service did
// not answer within the request time-out ("VNIPC.Timeouts.Socket_REQ").
//
//     const std::string reply = VNHW_RequestService(VNHWServiceRequests::IsInterprocessSupported(slot));
//     if (reply == VNHW_SERVICE_ACK) ...

#include <cstdint>
#include <string>

#include "VNHWHandle.h"
#include "WD_Types.h"

namespace VNIPC {
class Requester;
}

extern const char* const VNHW_SERVICE_ACK;   // "T:ACK:"
extern const char* const VNHW_SERVICE_NACK;  // "T:NACK:"

// The process-wide requester, created on the first call and destroyed at
// exit. Its exchanges must not interleave: send through VNHW_RequestService.
VNIPC::Requester* GetIpcRequester();

// Sends one request and waits for its reply, one exchange at a time in the
// process, so that every caller gets the reply to its own request.
std::string VNHW_RequestService(const std::string& request);

// Whether a reply begins with "T:ACK:"; *data (when given) receives the rest.
bool VNHW_IsServiceAck(const std::string& reply, std::string* data = nullptr);

// The request texts. Handles and flash addresses are lower-case hexadecimal
// without prefix, byte counts decimal.
namespace VNHWServiceRequests {

// "T:IsInterprocessSupported:PCI:Bus%d_Slot%d_Func%d".
std::string IsInterprocessSupported(const WD_PCI_SLOT& slot);
// "T:FlashRead:HWHANDLE:<handle>:<address>:<count>".
std::string FlashRead(VNHWHANDLE handle, uint32_t address, uint32_t count);
// "T:FlashWrite:HWHANDLE:<handle>:<address>:<two hex digits per byte>".
std::string FlashWrite(VNHWHANDLE handle, uint32_t address, const uint8_t* data, std::size_t length);
// "T:DDR_PN_READ:HWHANDLE:<handle>".
std::string DdrPartNumberRead(VNHWHANDLE handle);

}  // namespace VNHWServiceRequests
