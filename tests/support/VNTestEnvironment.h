#pragma once

// An environment variable changed for a scope and put back as it was when the
// scope ends: set again to its old value, or unset when it had none.
//
// Tests of one process share its environment, and an operator's own settings
// (VORN_ZANDREL_IPC, TMPDIR, ...) may be in it: a test that sets or unsets a
// variable leaves it as it found it for the tests after it.

#include <stdlib.h>

#include <string>

namespace VNTest {

class ScopedVariable {
public:
    // Sets `name` to `value`; a null `value` unsets it.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = ::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        Set(value);
    }
    ~ScopedVariable() { Set(m_had ? m_old.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    // Changes the variable again within the scope.
    void Set(const char* value) {
        if (value != nullptr)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

}  // namespace VNTest
