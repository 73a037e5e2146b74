/*
 * Turns one exchange with the service into a plain true or false for the caller and logs the
 * failures on the way. Send sorts the outcomes of Request, while CheckConnected asks about the
 * connection without sending anything; both report a lost connection through LogLost. The flags
 * that limit repeated messages belong to the caller's CallLog, so a call has to pass the same
 * object each time, or its messages would start over.
 */
#include "core/ServiceRequest.h"

#include <cstdio>

#include "VNHWService.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNServiceClientMessenger");

namespace VNFGService {

namespace {
constexpr const char* kFieldHwHandle = "HWHANDLE:";
}

namespace {
// With EveryTime the test stops before the flag, which stays untouched, so a later OncePerProcess
// use of the same log can still write its one line. exchange returns the previous value and sets
// the flag in one step, so when several threads lose the connection together exactly one of them
// sees false and logs.
void LogLost(CallLog& log, LostLog lost) {
    if (lost == LostLog::EveryTime || !log.lostLogged.exchange(true))
        VNLOG(Poco::Message::PRIO_ERROR, "Lost connection to service, try to restart it");
}
}  // namespace

bool CheckConnected(CallLog& log, LostLog lost) {
    // Comes before the connection test, because a process meant to run without the service would
    // otherwise log a lost connection that it never needed.
    if (RunsWithoutService()) return false;
    if (IsConnected()) return true;
    LogLost(log, lost);
    return false;
}

// A true result means that Request reported a reply, not that the service accepted the request;
// the caller still has to judge the text in `reply`.
bool Send(CallLog& log, LostLog lost, const std::string& request, std::string& reply, std::size_t capacity) {
    switch (Request(request, capacity, reply)) {
    case Exchange::Replied: return true;
    case Exchange::WithoutService: return false;
    case Exchange::NotConnected: LogLost(log, lost); return false;
    case Exchange::NoReply:
        // This flag is separate from lostLogged, so a lost connection logged earlier doesn't hide
        // the first missing reply, nor the other way round.
        if (!log.recvLogged.exchange(true)) VNLOG(Poco::Message::PRIO_ERROR, "Cannot Recv from service");
        return false;
    }
    // Reached when Request yields a value outside the listed cases; it counts as a failure. A new
    // Exchange value needs its own case above if it is to be logged.
    return false;
}

// A handle value of 0x1A gives "HWHANDLE:1a", without "0x" or leading zeros. %x reads an unsigned
// int, which takes 8 digits and a terminator at 32 bits, so 16 characters leave room; a wider
// handle value would need another format as well as a look at the buffer.
std::string HandleField(VNHWHANDLE handle) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", handle.value());
    return std::string(kFieldHwHandle) + hex;
}

bool IsServiceProcess() {
    // Starts as false so that the answer is defined, and negative, if the call below leaves it
    // unwritten.
    bool isService = false;
    VNHW_IsServiceProcess(&isService);
    return isService;
}

}  // namespace VNFGService
