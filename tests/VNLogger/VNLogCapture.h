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

    // Waits (at most ten seconds) until some record contains `part`.
    bool waitFor(const std::string& part) {
        for (int i = 0; i < 1000; ++i) {
            if (contains(part)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_records;
};

// A logger named `name` at `level` whose records go to `capture` only.
inline VNPocoLogger* captureLogger(const std::string& name, int level, const CaptureChannel::Ptr& capture) {
    VNPocoLogger* logger = InitLogger(nullptr, name.c_str(), level);
    if (logger != nullptr) logger->setChannel(capture);
    return logger;
}

}  // namespace VNTest
