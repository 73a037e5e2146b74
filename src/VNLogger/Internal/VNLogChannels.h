// The library's own Poco channels: the hook receiver, the in-memory buffer
// and syslog in debug-view form. Each receives formatted records from a
// Poco::FormattingChannel in front of it.
#ifndef VNLOGGER_INTERNAL_VNLOGCHANNELS_H
#define VNLOGGER_INTERNAL_VNLOGCHANNELS_H

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <atomic>
#include <string>
#include <vector>

#include "VNFlexMutex.h"
#include "VNLoggerHook.h"

// Hands every record to the program's VNLoggerHook, when one is set.
class VNLoggerHookPocoChannel : public Poco::Channel {
public:
    void setHook(VNLoggerHook* hook);
    void open() override {}
    void setProperty(const std::string&, const std::string&) override {}
    std::string getProperty(const std::string&) const override { return std::string(); }
    void log(const Poco::Message& msg) override;

protected:
    ~VNLoggerHookPocoChannel() override = default;

private:
    std::atomic<VNLoggerHook*> m_hook{nullptr};
};

// Keeps every record in memory (unbounded) until a receiver replays them.
class VNLoggerStringPocoChannel : public Poco::Channel {
public:
    VNLoggerStringPocoChannel();
    void open() override {}
    void setProperty(const std::string&, const std::string&) override {}
    std::string getProperty(const std::string&) const override { return std::string(); }
    void log(const Poco::Message& msg) override;

    // A copy of the records kept so far, in order.
    std::vector<std::string> records();

protected:
    ~VNLoggerStringPocoChannel() override = default;

private:
    std::vector<std::string> m_records;
    VN_FlexMutex m_lock;  // fast kind
};

// Writes every record to syslog at debug priority, identity "VNLogger".
class VNLoggerDbgviewPocoChannel : public Poco::Channel {
public:
    void open() override;
    void setProperty(const std::string&, const std::string&) override {}
    std::string getProperty(const std::string&) const override { return std::string(); }
    void log(const Poco::Message& msg) override;

protected:
    ~VNLoggerDbgviewPocoChannel() override = default;
};

#endif
