/*
 * Stores the details of a GenICam exception and builds its full text once, at construction. The
 * public constructor delegates to the protected one, which subclasses call with their own type
 * name.
 */
#include "GCException.h"

namespace GenICam {

GenericException::GenericException(const char* description, const char* sourceFileName, unsigned int sourceLine)
    : GenericException(description, sourceFileName, sourceLine, "GenericException") {}

GenericException::GenericException(const char* description, const char* sourceFileName, unsigned int sourceLine,
                                   const char* exceptionType)
    : m_description(description ? description : ""),
      m_sourceFile(sourceFileName ? sourceFileName : ""),
      m_sourceLine(sourceLine),
      m_type(exceptionType) {
    m_what = m_description + " : " + m_type + " thrown";
    if (!m_sourceFile.empty()) m_what += " (file '" + m_sourceFile + "', line " + std::to_string(m_sourceLine) + ")";
}

const char* GenericException::GetDescription() const noexcept { return m_description.c_str(); }
const char* GenericException::GetSourceFileName() const noexcept { return m_sourceFile.c_str(); }
unsigned int GenericException::GetSourceLine() const noexcept { return m_sourceLine; }
const char* GenericException::GetExceptionType() const noexcept { return m_type.c_str(); }
const char* GenericException::what() const noexcept { return m_what.c_str(); }

}  // namespace GenICam
