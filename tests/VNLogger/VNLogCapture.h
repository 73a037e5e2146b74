#pragma once

// Helpers of the logging tests: a channel and a hook that keep what they
// receive, and a logger of the test's own with such a channel.

#include <Poco/Channel.h>
#include <Poco/Logger.h>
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

// Keeps the records of the Poco logger `name` while it lives, at every level;
// the logger's channel and level come back afterwards.
class LoggerRecords {
public:
    explicit LoggerRecords(const char* name)
        : m_logger(Poco::Logger::get(name)), m_previous(m_logger.getChannel()), m_level(m_logger.getLevel()) {
        m_logger.setChannel(m_capture);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LoggerRecords() {
        m_logger.setChannel(m_previous);
        m_logger.setLevel(m_level);
    }
    LoggerRecords(const LoggerRecords&) = delete;
    LoggerRecords& operator=(const LoggerRecords&) = delete;

    // Records that contain `part`.
    int Count(const std::string& part) {
        int n = 0;
        for (const std::string& text : m_capture->texts()) n += text.find(part) != std::string::npos;
        return n;
    }
    // Records of priority `priority` that contain `part`.
    int Count(const std::string& part, Poco::Message::Priority priority) {
        int n = 0;
        for (const Poco::Message& message : m_capture->messages())
            n += message.getPriority() == priority && message.getText().find(part) != std::string::npos;
        return n;
    }
    bool contains(const std::string& part) { return Count(part) > 0; }

private:
    Poco::Logger& m_logger;
    Poco::Channel::Ptr m_previous;
    int m_level;
    CaptureChannel::Ptr m_capture{new CaptureChannel};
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
