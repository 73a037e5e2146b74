/*
 * Turns the status of a failed start-up into a sentence for the user; a status without its own
 * text is shown in hexadecimal, so 26 ends in "0x1A".
 */
#include <cstdio>

#include "VNFGLibInit.h"

std::string VNFGLib_InitializationFailure(FGSTATUS status) {
    switch (status) {
    case FGSTATUS_SERVICE_NOTRUNNING:
        return "VNService is not running; start it, or set the debug setting VNFGLib.ServiceLessRun to 1 "
               "(_debug.VNFGLib.ServiceLessRun=1 in internal/VNFGLib.conf) to reach the boards without it";
    case FGSTATUS_INVALID_VALUE: return "the grabber library cannot start: its initialisation record is invalid";
    default: {
        // Room for "0x", eight digits and the terminator.
        char code[16];
        std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(status));
        return std::string("the grabber library cannot start, status ") + code;
    }
    }
}
