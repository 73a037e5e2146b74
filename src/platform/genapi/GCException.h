#pragma once
// Exceptions of the GenICam programming interface. Every failure of a node map
// raises a GenericException (or one of its subclasses) that carries a
// description and a full text naming the exception type and its origin.

#include "GCTypes.h"

#include <exception>
#include <string>

namespace GenICam {

class GenericException : public std::exception {
public:
    GenericException(const char* description, const char* sourceFileName, unsigned int sourceLine);
    ~GenericException() override = default;

    // The plain description of the failure.
    virtual const char* GetDescription() const noexcept;
    virtual const char* GetSourceFileName() const noexcept;
    virtual unsigned int GetSourceLine() const noexcept;
    // The exception type's name, e.g. "AccessException".
    const char* GetExceptionType() const noexcept;
    // The full text: description, type and origin.
    const char* what() const noexcept override;

protected:
    GenericException(const char* description, const char* sourceFileName, unsigned int sourceLine,
                     const char* exceptionType);

private:
    std::string m_description;
    std::string m_sourceFile;
    unsigned int m_sourceLine;
    std::string m_type;
    std::string m_what;
};

#define VN_GENICAM_DECLARE_EXCEPTION(Name)                                                 \
    class Name : public GenericException {                                                 \
    public:                                                                                \
        Name(const char* description, const char* sourceFileName, unsigned int sourceLine) \
            : GenericException(description, sourceFileName, sourceLine, #Name) {}          \
    }

VN_GENICAM_DECLARE_EXCEPTION(BadAllocException);
VN_GENICAM_DECLARE_EXCEPTION(InvalidArgumentException);
VN_GENICAM_DECLARE_EXCEPTION(OutOfRangeException);
VN_GENICAM_DECLARE_EXCEPTION(PropertyException);
VN_GENICAM_DECLARE_EXCEPTION(RuntimeException);
VN_GENICAM_DECLARE_EXCEPTION(LogicalErrorException);
VN_GENICAM_DECLARE_EXCEPTION(AccessException);
VN_GENICAM_DECLARE_EXCEPTION(TimeoutException);
VN_GENICAM_DECLARE_EXCEPTION(DynamicCastException);

#undef VN_GENICAM_DECLARE_EXCEPTION

}  // namespace GenICam
