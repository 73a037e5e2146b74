#pragma once

// How every register port reports a failed access: a GenICam
// GenericException whose description names the direction, the address and
// the status, for example
//     "Error reading from address 0xa0000028, status 0xffff"
//     "Error writing to address 0x4014, VN_RESULT 0x83001007"
// (lower-case hexadecimal without leading zeros). The source file of the
// exception is "VN_GenApi_Transport", its line 0. The library's calls report
// it as FGSTATUS_GENICAM_EXCEPTION. None of these functions returns.
//
// Statuses carried: 0xFFFF for an address that does not decode or lies out of
// range, 0x1400 for a refusal by an access rule, 0x1401 for a conversion
// without a converter, a hardware-layer status, or a reflector's status.

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

constexpr uint32_t TRANSPORT_STATUS_BAD_ADDRESS = 0xFFFF;
constexpr uint32_t TRANSPORT_STATUS_RULE_REFUSED = 0x1400;
constexpr uint32_t TRANSPORT_STATUS_NO_CONVERTER = 0x1401;

// Logged at error level; the status form.
[[noreturn]] VNFG_API void GenApi_Transport_ErrorMsg(bool write, unsigned long address, uint32_t status);
// Logged at error level; the form of a camera transfer's VN_RESULT.
[[noreturn]] VNFG_API void GenApi_Transport_ErrorMsgNew(bool write, unsigned long address, unsigned int result);
// Not logged.
[[noreturn]] VNFG_API void GenApi_ReadErrorMsg(long address, uint32_t status);
[[noreturn]] VNFG_API void GenApi_WriteErrorMsg(long address, uint32_t status);

// The description text of the status form.
VNFG_API std::string TransportErrorText(bool write, unsigned long address, uint32_t status);
