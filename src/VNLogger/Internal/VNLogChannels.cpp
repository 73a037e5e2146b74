/*
 * Passes formatted records on to a program's hook, an in-memory list or syslog; one mutex guards
 * the list for appending and copying alike, while the hook pointer is atomic.
 */
#include "Internal/VNLogChannels.h"

#include <syslog.h>

#include <mutex>

namespace {
constexpr const char* kSyslogIdentity = "VNLogger";
}

void VNLoggerHookPocoChannel::setHook(VNLoggerHook* hook) { m_hook.store(hook); }

void VNLoggerHookPocoChannel::log(const Poco::Message& msg) {
    // Loaded once into a local, so a concurrent setHook(nullptr) cannot null the pointer between
    // test and call.
    if (VNLoggerHook* hook = m_hook.load()) hook->Log(msg.getText());
}

VNLoggerStringPocoChannel::VNLoggerStringPocoChannel() : m_lock(VN_FlexMutex::Fast, nullptr) {}

void VNLoggerStringPocoChannel::log(const Poco::Message& msg) {
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    m_records.push_back(msg.getText());
}

std::vector<std::string> VNLoggerStringPocoChannel::records() {
    std::lock_guard<VN_FlexMutex> guard(m_lock);
    return m_records;
}

void VNLoggerDbgviewPocoChannel::open() { openlog(kSyslogIdentity, LOG_PID, LOG_USER); }

void VNLoggerDbgviewPocoChannel::log(const Poco::Message& msg) { syslog(LOG_DEBUG, "%s", msg.getText().c_str()); }
