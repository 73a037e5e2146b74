/*
 * Formats the status once, at construction, into the object's own buffer, so what() needs no
 * allocation.
 */
#include "VNPyException.h"

#include <cstdio>

VNPyException::VNPyException(FGSTATUS status) : m_status(status) {
    std::snprintf(m_text, sizeof m_text, "VNPyException with FGSTATUS: 0x%X", static_cast<unsigned>(status));
}

void throw_error() { throw VNPyException(FGSTATUS_UNSUPPORTED_PARAMETER_TYPE); }
