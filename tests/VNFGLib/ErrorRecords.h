#pragma once

// Every error record ("[E]") the process logs while an ErrorRecords lives.

#include <mutex>
#include <string>

#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"

namespace FGLibTest {

class ErrorRecords : public VNLoggerHook {
public:
    ErrorRecords() { VNInstallLoggerHook(this); }
    ~ErrorRecords() override { VNInstallLoggerHook(nullptr); }
    ErrorRecords(const ErrorRecords&) = delete;
    ErrorRecords& operator=(const ErrorRecords&) = delete;

    void Log(const std::string& record) override {
        if (record.find("[E]") == std::string::npos) return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_text += record + "\n";
    }
    // The records, one a line.
    std::string Text() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

}  // namespace FGLibTest
