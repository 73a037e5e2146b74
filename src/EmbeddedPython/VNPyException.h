#pragma once

// A failure inside the module "VNEmbPy": carries the grabber library's
// status. Leaving a method of the module it becomes a Python RuntimeError
// with the text "VNPyException with FGSTATUS: 0x<status>".

#include <exception>

#include "FGStatus.h"

class VNPyException : public std::exception {
public:
    explicit VNPyException(FGSTATUS status);
    const char* what() const noexcept override { return m_text; }
    FGSTATUS Status() const { return m_status; }

private:
    FGSTATUS m_status;
    char m_text[128];
};

// Throws VNPyException(FGSTATUS_UNSUPPORTED_PARAMETER_TYPE).
[[noreturn]] void throw_error();
