/*
 * Puts the marker for yes or no in front of an optional text: result data after Ack, a reason
 * after Nack.
 */
#pragma once

// Building the service's replies.

#include <string>

#include "VNServiceProtocol.h"

namespace VNServiceReply {

inline std::string Ack(const std::string& data = std::string()) { return SERVICE_TXT_REPLY_ACK + data; }
inline std::string Nack(const std::string& reason = std::string()) { return SERVICE_TXT_REPLY_NACK + reason; }
inline std::string AckIf(bool yes) { return yes ? Ack() : Nack(); }

}  // namespace VNServiceReply
