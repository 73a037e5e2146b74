#pragma once

// Helpers of the logging tests: a channel and a hook that keep what they
// receive, and a logger of the test's own with such a channel.

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VNLogger.h"
#include "VNLoggerHook.h"
#include "VNTestWait.h"

namespace VNTest {

class CaptureChannel : public Poco::Channel {
public:
    using Ptr = Poco::AutoPtr<CaptureChannel>;

    void log(const Poco::Message& msg) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_messages.push_back(msg);
    }

    std::vector<Poco::Message> messages() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_messages;
    }

    std::vector<std::string> texts() {
        std::vector<std::string> result;
        for (const Poco::Message& m : messages()) result.push_back(m.getText());
        return result;
    }

private:
    std::mutex m_mutex;
    std::vector<Poco::Message> m_messages;
};

class CaptureHook : public VNLoggerHook {
public:
    void Log(const std::string& record) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_records.push_back(record);
    }

    std::vector<std::string> records() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_records;
    }

    bool contains(const std::string& part) {
        for (const std::string& r : records())
            if (r.find(part) != std::string::npos) return true;
        return false;
    }

    // Waits until some record contains `part`.
    bool waitFor(const std::string& part) {
        return VNTest::WaitUntil([&] { return contains(part); });
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_records;
};

// A logger named `name` at `level` whose records go to `capture` only.
// The logger `name`, at `level`, with its records going to `capture`. An
// earlier test of the process may have made it already: both are set again.
inline VNPocoLogger* captureLogger(const std::string& name, int level, const CaptureChannel::Ptr& capture) {
    VNPocoLogger* logger = InitLogger(nullptr, name.c_str(), level);
    if (logger != nullptr) {
        logger->setChannel(capture);
        logger->setLevel(level);
    }
    return logger;
}

}  // namespace VNTest
