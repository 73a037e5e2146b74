/*
 * Copies the version constants of the header into the caller's structure, touching the reserved
 * fields only as far as the struct_version that the caller filled in beforehand.
 */
#include "core/SoftwareVersion.h"

#include "VNFGLibInit.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

// struct_version is an input: the caller sets it before the call, and it is read here but not
// changed. A null pointer is refused before anything is read through it.
FGSTATUS VN_GetSoftwareVersion(VN_SoftwareVersion* version) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, nullptr);
    if (version == nullptr) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Exit, Returning error FGSTATUS_INVALID_VALUE (0x%X)",
                         static_cast<unsigned>(FGSTATUS_INVALID_VALUE));
        return FGSTATUS_INVALID_VALUE;
    }
    version->Major = VNFG_VERSION_MAJOR;
    version->Minor = VNFG_VERSION_MINOR;
    version->SubMinor = VNFG_VERSION_BUILD;
    // The two tests build on each other: struct_version 0 leaves both reserved fields unwritten, 1
    // clears reserved1, and 2 or more clears both. A field added for a later structure version
    // needs a test of the same kind, so that callers declaring a lower one don't have it written.
    if (version->struct_version >= 1) version->reserved1 = 0;
    if (version->struct_version >= 2) version->reserved2 = 0;
    return FGSTATUS_OK;
}
