#pragma once

// Helpers of the controller tests: descriptor sections written as JSON text,
// and a capture of the records of one logger.

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "../VNLogger/VNLogCapture.h"

namespace ControllerTest {

// The JSON value of `text`; fails the test when the text does not parse.
inline Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << " in " << text;
    return value;
}

// Keeps the records of the logger `name` while it lives, at every level.
class LogRecords {
public:
    explicit LogRecords(const char* name)
        : m_logger(Poco::Logger::get(name)),
          m_channel(new VNTest::CaptureChannel),
          m_level(m_logger.getLevel()),
          m_previous(m_logger.getChannel()) {
        m_logger.setChannel(m_channel);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LogRecords() {
        m_logger.setChannel(m_previous);
        m_logger.setLevel(m_level);
    }
    LogRecords(const LogRecords&) = delete;
    LogRecords& operator=(const LogRecords&) = delete;

    // How many records of priority `priority` contain `part`.
    int Count(const std::string& part, Poco::Message::Priority priority) {
        int count = 0;
        for (const Poco::Message& message : m_channel->messages())
            if (message.getPriority() == priority && message.getText().find(part) != std::string::npos) ++count;
        return count;
    }

private:
    Poco::Logger& m_logger;
    VNTest::CaptureChannel::Ptr m_channel;
    int m_level;
    Poco::Channel::Ptr m_previous;
};

}  // namespace ControllerTest
