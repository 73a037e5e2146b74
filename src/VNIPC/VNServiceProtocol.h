#pragma once

// The text protocol of the hardware service on its endpoint (conf setting
// "VNServiceIpcAddress", default "VNDaemon"): one request, one reply. The
// service and its clients share these texts.
//
// A request is a prefix and an optional body; "T:" prefixes expect a text
// reply, "J:" prefixes a JSON reply. Replies are "T:ACK:" or "T:NACK:", some
// followed directly by data or a reason, or "J:" and a JSON document. A
// request longer than VNSERVICE_REQUEST_MAX bytes is refused.
//
//     T:FlashRead:HWHANDLE:100:0:16   ->  T:ACK:00112233445566778899aabbccddeeff
//     T:ping:                         ->  T:NACK:Unrecognized request 'T:ping:'

#include <cstddef>

constexpr std::size_t VNSERVICE_REQUEST_MAX = 256;
// The most bytes one "T:FlashRead:" reads (its reply carries two digits per
// byte); clients read longer ranges in blocks of this size.
constexpr std::size_t VNSERVICE_FLASH_READ_MAX = 0x10000;

constexpr const char* SERVICE_TXT_REPLY_ACK = "T:ACK:";
constexpr const char* SERVICE_TXT_REPLY_NACK = "T:NACK:";
constexpr const char* SERVICE_TXT_REPLY_JSON = "J:";

// Fields inside request bodies.
constexpr const char* SERVICE_TXT_FIELD_HWHANDLE = "HWHANDLE:";  // board handle, hexadecimal
constexpr const char* SERVICE_TXT_FIELD_PCI = "PCI:";            // "Bus%d_Slot%d_Func%d"
constexpr const char* SERVICE_TXT_FIELD_CHANNEL = "CHANNEL:";

// Served also while the service is suspended.
constexpr const char* SERVICE_TXT_REQ_PING = "T:Ping:";
constexpr const char* SERVICE_TXT_REQ_REQUEST_STATE = "J:RequestState:";
constexpr const char* SERVICE_TXT_REQ_IS_SUSPENDED = "T:IsSuspended:";
constexpr const char* SERVICE_TXT_REQ_RESUME_SUSPEND = "T:ResumeSuspend:";
constexpr const char* SERVICE_TXT_REQ_SHUTDOWN = "T:Shutdown:";
constexpr const char* SERVICE_TXT_REQ_LOG_CHANNEL_GET = "T:LogChannelGet:";
constexpr const char* SERVICE_TXT_REQ_LOG_CHANNEL_SWITCH = "T:LogChannelSwitch:";

// Refused while the service is suspended.
constexpr const char* SERVICE_TXT_REQ_SUSPEND = "T:Suspend:";
constexpr const char* SERVICE_TXT_REQ_POCXP_CAN_MONITOR = "T:PoCXPCanMonitor:";
constexpr const char* SERVICE_TXT_REQ_POCXP_CMD_GET_ADC_READOUTS = "T:PoCxpCmdGetAdcReadouts:";
constexpr const char* SERVICE_TXT_REQ_POCXP_DOES_MONITOR_AUTOSTART = "T:PoCXPDoesMonitorAutoStart:";
constexpr const char* SERVICE_TXT_REQ_POCXP_SET_MONITOR_AUTOSTART = "T:PoCXPSetMonitorAutoStart:";
constexpr const char* SERVICE_TXT_REQ_POCXP_ACTIVATE = "T:PoCXPActivate:";
constexpr const char* SERVICE_TXT_REQ_POCXP_DEACTIVATE = "T:PoCXPDeactivate:";
constexpr const char* SERVICE_TXT_REQ_POCXP_IS_MONITORED = "T:PoCXPIsMonitored:";
constexpr const char* SERVICE_TXT_REQ_POCXP_CMD = "T:PoCxpCmd:";
constexpr const char* SERVICE_TXT_REQ_INT3_ACTIVATE = "T:INT3Activate:";
constexpr const char* SERVICE_TXT_REQ_INT3_DEACTIVATE = "T:INT3Deactivate:";
constexpr const char* SERVICE_TXT_REQ_FLASH_READ = "T:FlashRead:";
constexpr const char* SERVICE_TXT_REQ_FLASH_WRITE = "T:FlashWrite:";
constexpr const char* SERVICE_TXT_REQ_IS_INTERPROCESS_SUPPORTED = "T:IsInterprocessSupported:";
constexpr const char* SERVICE_TXT_REQ_DDR_PN_READ = "T:DDR_PN_READ:";
