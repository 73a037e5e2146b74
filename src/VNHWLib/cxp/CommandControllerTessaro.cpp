#include "CommandControllerTessaro.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "VNLogger.h"
#include "VNSettings.h"
#include "VN_CXPEVENT_PACK.h"
#include "cxp_control.h"
#include "cxp_control_dump.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint64_t kLargest32 = 0xFFFFFFFFull;
// The priority of the "Heartbeat ..." record until the setting says another.
constexpr uint32_t kDefaultHeartbeatLogPriority = Poco::Message::PRIO_TRACE;
// Room for write data in one command packet: the packet area less the
// command word, the address word and the CRC word.
constexpr uint64_t kCommandDataRoom = CXP_PACKET_AREA_SIZE - CXP_CMD_READ_LENGTH_UNTAGGED;
// A command's size field has 24 bits.
constexpr uint64_t kLargestCommandSize = 0xFFFFFF;
// A sleep between heartbeats is cut to a day, far beyond any real period,
// so that its conversion to clock ticks cannot overflow.
constexpr double kLongestSleepUs = 86400.0e6;

uint32_t HeartbeatLogPrioritySetting(uint32_t current) {
    uint32_t priority = current;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "LogLevel.Messages.Heartbeat", priority,
                              current, true, nullptr);
    return priority;
}

bool CommandPacket(uint8_t packetType) {
    return packetType == PKT_CONTROL_COMMAND_ID_NO_TAG || packetType == PKT_CONTROL_COMMAND_ID_TAG;
}

}  // namespace

// The heartbeat side of the simulator's controller: the thread, its flags
// and the period. Start and stop are serialised by `control`; the thread
// reads the flags and the period at each pass and sleeps on `wake`, which a
// stop signals, so that a stop never waits out a long period.
class CommandControllerTessaroPimpl {
public:
    explicit CommandControllerTessaroPimpl(VN_HW_DEVICE_REG_SPACE* registerSpace) : space(registerSpace) {}
    ~CommandControllerTessaroPimpl() { Stop(); }

    VNHWSTATUS Start();
    void Stop();
    void SetPeriod(double periodUs) { period.store(periodUs); }
    void SetPaused(bool pause) { paused.store(pause); }

private:
    void Loop();
    void SendHeartbeat();
    void SleepPeriod();

    VN_HW_DEVICE_REG_SPACE* const space;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<double> period{0.0};
    std::atomic<bool> paused{false};
    uint32_t logPriority = kDefaultHeartbeatLogPriority;  // written and read by the thread alone

    std::mutex control;
    std::mutex wakeMutex;
    std::condition_variable wake;
};

VNHWSTATUS CommandControllerTessaroPimpl::Start() {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, nullptr);
    std::lock_guard<std::mutex> guard(control);
    running.store(true);
    if (thread.joinable()) return HW_OK;
    try {
        thread = std::thread(&CommandControllerTessaroPimpl::Loop, this);
    } catch (const std::system_error& error) {
        running.store(false);
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error HW_FAILED (0x%X), no thread: %s", HW_FAILED,
                         error.what());
        return HW_FAILED;
    }
    return HW_OK;
}

void CommandControllerTessaroPimpl::Stop() {
    std::lock_guard<std::mutex> guard(control);
    if (!running.load()) return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        running.store(false);
    }
    wake.notify_all();
    if (thread.joinable()) {
        VNLOG_SCOPE_MSG(scope, "m_threadHeartbeat.joinable()");
        thread.join();
    }
}

void CommandControllerTessaroPimpl::Loop() {
    logPriority = HeartbeatLogPrioritySetting(logPriority);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "threadID: %lX, log priority: %d",
                                     static_cast<unsigned long>(syscall(SYS_gettid)), static_cast<int>(logPriority));
    while (running.load()) {
        VNLogAtDumpLevel(VNLOG_FILE_LOGGER, static_cast<int>(logPriority), __FUNCTION__, "[%d]: Heartbeat ...",
                         __LINE__);
        if (!paused.load()) SendHeartbeat();
        SleepPeriod();
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Heartbeat thread ends");
}

void CommandControllerTessaroPimpl::SendHeartbeat() {
    // The packet layer builds the payload: the master host connection id of
    // the register space and the time stamp.
    CommandControllerTxHandler(space, CommandControllerTessaro::kMasterChannel, PKT_HEARTBEAT, CMD_MEM_WR, nullptr, 0,
                               0, 0);
}

void CommandControllerTessaroPimpl::SleepPeriod() {
    const double us = std::min(period.load(), kLongestSleepUs);
    const std::chrono::microseconds sleep(static_cast<int64_t>(us));
    std::unique_lock<std::mutex> lock(wakeMutex);
    wake.wait_for(lock, sleep, [this] { return !running.load(); });
}

CommandControllerTessaro::CommandControllerTessaro(VNHW_HANDLE_STRUCT& record, const Json::Value& element)
    : CommandController(record, element), m_tessaro(new CommandControllerTessaroPimpl(&m_space)) {}

// The heartbeat thread writes through the register space of the base, so it
// is joined before anything of this object or of the base goes.
CommandControllerTessaro::~CommandControllerTessaro() { m_tessaro->Stop(); }

VNHWSTATUS CommandControllerTessaro::Init() {
    m_channelCount = kSimulatorChannels;
    return CommandController::Init();
}

VNHWSTATUS CommandControllerTessaro::Uninit() {
    m_tessaro->Stop();
    return CommandController::Uninit();
}

VNHWSTATUS CommandControllerTessaro::RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size,
                                                        uint64_t, uint32_t, HostTransferDirection direction, bool,
                                                        void*) {
    const CMD_CODES command = direction == HostToDevice ? CMD_MEM_WR : CMD_MEM_RD;
    return CommandControllerTxHandler(&m_space, channel, PKT_CONTROL_COMMAND_ID_NO_TAG, command,
                                      static_cast<const uint8_t*>(buffer), address, size, 0);
}

VNHWSTATUS CommandControllerTessaro::SetHeartbeatPeriod(double periodUs) {
    if (!std::isfinite(periodUs) || periodUs < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Heartbeat period %g us is not a duration", periodUs);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)", HW_WRONG_PARAMETER);
        return HW_WRONG_PARAMETER;
    }
    m_tessaro->SetPeriod(periodUs);
    if (periodUs == 0) {
        m_tessaro->Stop();
        return HW_OK;
    }
    return m_tessaro->Start();
}

VNHWSTATUS CommandControllerTessaro::SetHeartbeatPaused(bool paused) {
    m_tessaro->SetPaused(paused);
    return HW_OK;
}

VNHWSTATUS CommandControllerTessaro::GenerateCxpEvent(_VN_CXPEVENT_PACK* event) {
    if (event == nullptr || event->wordCount > VN_CXPEVENT_MAX_DATA / 4) {
        VNLOG(Poco::Message::PRIO_ERROR, "No event, or more than %u words of event data", VN_CXPEVENT_MAX_DATA / 4);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)", HW_WRONG_PARAMETER);
        return HW_WRONG_PARAMETER;
    }
    const uint8_t tag = ++m_space.channels[kMasterChannel].tag;
    return CommandControllerTxHandler(&m_space, kMasterChannel, PKT_EVENT, CMD_MEM_WR, event->data, 0,
                                      uint64_t{event->wordCount} * 4, tag);
}

VNHWSTATUS CommandControllerTxHandler(VN_HW_DEVICE_REG_SPACE* space, uint32_t channel, uint8_t packetType,
                                      CMD_CODES command, const uint8_t* data, uint64_t address, uint64_t size,
                                      uint8_t tag) {
    const char* refusal = nullptr;
    if (address > kLargest32)
        refusal = "Address exceeds the 32-bit range";
    else if (size > kLargest32)
        refusal = "Size exceeds the 32-bit range";
    else if (space == nullptr || channel >= VN_HW_CXP_CHANNELS)
        refusal = "No register space or no such channel";
    else if (CommandPacket(packetType) && size > kLargestCommandSize)
        refusal = "Size exceeds the 24-bit size field of a command";
    else if (CommandPacket(packetType) && command == CMD_MEM_WR && (size > kCommandDataRoom || (size > 0 && !data)))
        refusal = "Write data missing or larger than one packet";
    if (refusal != nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s: channel %u, address 0x%lX, size %lu", refusal, channel,
              static_cast<unsigned long>(address), static_cast<unsigned long>(size));
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)", HW_WRONG_PARAMETER);
        return HW_WRONG_PARAMETER;
    }
    cxp_control_tx_handler(space, static_cast<int>(channel), packetType, command, data, static_cast<uint32_t>(address),
                           static_cast<uint32_t>(size), tag);
    return HW_OK;
}
