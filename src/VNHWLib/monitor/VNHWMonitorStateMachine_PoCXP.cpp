/*
 * Runs the power-over-CoaXPress handling of one board on a thread of its own and passes channel
 * commands to it. The machine's single state starts the thread and finishes, after which the
 * thread loops until Stop. SetConfiguration, called from other threads, records the wanted mode of
 * each channel and merges it into a pending command, which the loop takes before its next
 * pocxp_handler call. Each of the two strings has its own mutex; where both are needed, the
 * configuration mutex is taken first.
 */
#include "VNHWMonitorStateMachine_PoCXP.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "VNFlexMutex.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "pocxp.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr const char* kMutexKindDescription = "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform";
constexpr char kAutomatic = 'A';
constexpr char kOff = '0';
constexpr char kUnchanged = '-';

template <class T>
T ReadPoCXPSetting(const char* name, T defaultValue, const char* description) {
    // Starts as the default, so a Get that leaves the variable alone still yields a usable value.
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, defaultValue, true, description);
    return value;
}

VN_FlexMutex::Impl ReadMutexKind(const char* name) {
    return static_cast<VN_FlexMutex::Impl>(ReadPoCXPSetting<uint32_t>(name, VN_FlexMutex::Fast, kMutexKindDescription));
}

}  // namespace

// Called by Run on the monitor thread, before pocxp_init, so the parameters are in the record when
// the handling starts.
void ReadPoCXPMonitorSettings(VNHW_HANDLE_STRUCT& record) {
    VNHW_POCXP_PARAMETERS& p = record.pocxpParameters;
    p.initialPeriodMs = ReadPoCXPSetting<int32_t>("VNHWMonitorThread_PoCXP.LoopPeriod", 1, nullptr);
    // Run sleeps by loopPeriodMs, while initialPeriodMs keeps the configured value for the log.
    p.loopPeriodMs = p.initialPeriodMs;
    p.handlerPeriodMs = ReadPoCXPSetting<int32_t>("VNHWMonitorThread_PoCXP.HandlerPeriod", 100, nullptr);
    p.maxUndercurrentCount = ReadPoCXPSetting<int32_t>("VNHWMonitorThread_PoCXP.MaxUndercurrentCount", 4, nullptr);
    p.maxOvercurrentCount = ReadPoCXPSetting<int32_t>("VNHWMonitorThread_PoCXP.MaxOvercurrentCount", 2, nullptr);
    // The current thresholds are raw ADC counts; Run multiplies them by pocxpCurrentFactor only to
    // log them in mA.
    p.overcurrentThreshold = ReadPoCXPSetting<int32_t>(
        "VNHWMonitorThread_PoCXP.OvercurrentThreshold", 7964,
        "adc_readout exceeding this threshold threated as overcurrent condition. Value 0 will disable this check. "
        "4095 (0xFFF) corresponds to 625mA For ~700mA*0.04Ohm*100*4096/2.5V this value is 4550");
    p.detectThresholdLow = ReadPoCXPSetting<int32_t>(
        "VNHWMonitorThread_PoCXP.DetectThresholdLow", 50,
        "Default is 50 //1638  // 1V*4096/2.5V -- Enable resistive load of 47 Ohm for diagnostic");
    p.detectThresholdHigh = ReadPoCXPSetting<int32_t>("VNHWMonitorThread_PoCXP.DetectThresholdHigh", 3360,
                                                      "Default is 3360 // was 3767 == 2.3V*4096/2.5V");
    p.undercurrentThreshold =
        ReadPoCXPSetting<int32_t>("VNHWMonitorThread_PoCXP.UndercurrentThreshold", 99,
                                  "99 - (15.048mA) according to CXP standard // was 52 == 8mA*0.04Ohm*100*4096/2.5V");
    p.offPowerTimeoutMs = ReadPoCXPSetting<uint32_t>(
        "VNHWMonitorThread_PoCXP.OffPowerTimeoutMs", 10000,
        "Wait time before switching from VN_POCXP_STATE_OFF to VN_POCXP_STATE_IDLE, default is 10000");
    p.waitPowerTimeoutMs = ReadPoCXPSetting<uint32_t>(
        "VNHWMonitorThread_PoCXP.WaitPowerTimeoutMs", 800,
        "Wait time before switching from VN_POCXP_STATE_WAIT_POWER to VN_POCXP_STATE_ON, default is 800");
    p.waitRcTimeoutMs = ReadPoCXPSetting<uint32_t>(
        "VNHWMonitorThread_PoCXP.WaitRcTimeoutMs", 200,
        "Wait time before switching from VN_POCXP_STATE_WAIT_RC to VN_POCXP_STATE_IDLE or "
        "VN_POCXP_STATE_WAIT_POWER - depending on DetectThreshold[Low|High], default is 200");
}

class VNHWMonitorStateMachine_PoCXPPimpl : public VNHWMonitorStateMachinePimpl_Base {
public:
    // Each channel begins as 'A', so asking for 'A' on a fresh machine counts as no change and
    // posts nothing. The mutex kinds are read here because the mutexes are needed before the
    // thread reads the other settings.
    explicit VNHWMonitorStateMachine_PoCXPPimpl(VNHW_HANDLE_STRUCT& record)
        : VNHWMonitorStateMachinePimpl_Base(record),
          m_configuration(record.pocxpChannels.size(), kAutomatic),
          m_configurationMutex(ReadMutexKind("Serialize.VNHWMonitorStateMachine_PoCXP.ConfigurationMutex"), nullptr),
          m_nextCommandMutex(ReadMutexKind("Serialize.VNHWMonitorStateMachine_PoCXP.NextCommandMutex"), nullptr) {
        SetNextState(VNHWMonitorState(&VNHWMonitorStateMachine_PoCXPPimpl::Start));
    }

    // The thread uses the members of this object and must have ended before they go away;
    // destroying a std::thread that is still joinable would also terminate the process.
    ~VNHWMonitorStateMachine_PoCXPPimpl() override { Stop(); }

    // The only state: starts the thread and finishes the machine.
    void Start() {
        // Set before the thread starts, since Run would otherwise find false and leave its loop at
        // once. The joinable test avoids assigning over a live thread, which terminates the
        // process.
        m_running = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        Finish();
    }

    void Stop() override {
        // The exchange lets one caller do the join; a later call, such as the destructor's after
        // an explicit Stop, returns here.
        if (!m_running.exchange(false)) return;
        // Waits for the current pass, including its sleep, and for pocxp_cleanup.
        if (m_thread.joinable()) m_thread.join();
    }

    void SetConfiguration(const std::string& configuration) {
        std::lock_guard<VN_FlexMutex> lock(m_configurationMutex);
        bool changed = false;
        // Characters beyond the number of channels are ignored, and a short string leaves the
        // remaining channels alone. With "AA" stored, "-0" gives "A0".
        for (size_t i = 0; i < configuration.size() && i < m_configuration.size(); ++i) {
            const char c = configuration[i];
            if (c == kUnchanged || c == m_configuration[i]) continue;
            m_configuration[i] = c;
            changed = true;
        }
        if (!changed) return;
        // Taken while the configuration mutex is still held, so that simultaneous callers post
        // their commands in the order in which they were recorded.
        std::lock_guard<VN_FlexMutex> commandLock(m_nextCommandMutex);
        PostCommand(configuration);
    }

    std::string GetConfiguration() {
        std::lock_guard<VN_FlexMutex> lock(m_configurationMutex);
        return m_configuration;
    }

private:
    VNHWHANDLE Handle() const { return VNHWHANDLE(device.handle); }

    void Run() {
        ReadPoCXPMonitorSettings(device);
        const VNHW_POCXP_PARAMETERS& p = device.pocxpParameters;
        VNLoggerScopeHandler<char> scope(
            VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, Poco::Message::PRIO_INFORMATION,
            "Device 0x%X: LoopPeriod %d ms, HandlerPeriod %d ms, MaxUndercurrentCount %d, MaxOvercurrentCount %d, "
            "OvercurrentThreshold 0x%04X (%fmA), DetectThresholdLow 0x%04X, DetectThresholdHigh 0x%04X, "
            "UndercurrentThreshold 0x%04X (%fmA), OffPowerTimeoutMs %u, WaitPowerTimeoutMs %u, WaitRcTimeoutMs %u",
            device.handle, p.initialPeriodMs, p.handlerPeriodMs, p.maxUndercurrentCount, p.maxOvercurrentCount,
            p.overcurrentThreshold, p.overcurrentThreshold * device.pocxpCurrentFactor, p.detectThresholdLow,
            p.detectThresholdHigh, p.undercurrentThreshold, p.undercurrentThreshold * device.pocxpCurrentFactor,
            p.offPowerTimeoutMs, p.waitPowerTimeoutMs, p.waitRcTimeoutMs);
        // Init, handler and cleanup run on this one thread, and cleanup follows only after the
        // loop has ended.
        pocxp_init(Handle());
        while (m_running) {
            // Applied ahead of the handler, so the handler already works with the new channel
            // modes in the same pass.
            ApplyNextCommand();
            pocxp_handler(Handle(), 0);
            // Read from the record on each pass, so a changed period takes effect without a
            // restart. Zero or less means no sleep.
            const int32_t period = device.pocxpParameters.loopPeriodMs;
            if (period > 0) std::this_thread::sleep_for(std::chrono::milliseconds(period));
        }
        pocxp_cleanup(Handle());
    }

    // A command that the thread has not taken yet keeps the channels that
    // the new one leaves unchanged ('-'), so that no posted change is lost.
    void PostCommand(const std::string& command) {
        // The caller holds m_nextCommandMutex. A pending "0-" merged with "-A" becomes "0A"; where
        // both name a channel, the newer character wins.
        if (m_nextCommand.size() < command.size()) m_nextCommand.resize(command.size(), kUnchanged);
        for (size_t i = 0; i < command.size(); ++i)
            if (command[i] != kUnchanged) m_nextCommand[i] = command[i];
    }

    void ApplyNextCommand() {
        // Held during the pocxp_enable calls, so a SetConfiguration with a change to post waits
        // until they are done.
        std::lock_guard<VN_FlexMutex> lock(m_nextCommandMutex);
        if (m_nextCommand.empty()) return;
        // Characters other than '0' and 'A' leave the channel as it is.
        for (size_t i = 0; i < device.pocxpChannels.size() && i < m_nextCommand.size(); ++i) {
            if (m_nextCommand[i] == kOff)
                pocxp_enable(Handle(), static_cast<uint32_t>(i), VN_POCXP_MODE_OFF);
            else if (m_nextCommand[i] == kAutomatic)
                pocxp_enable(Handle(), static_cast<uint32_t>(i), VN_POCXP_MODE_AUTOMATIC);
        }
        // An empty string means that nothing is pending, so each command is applied once.
        m_nextCommand.clear();
    }

    // Read by the monitor thread every loop, cleared by the stopping thread.
    std::atomic<bool> m_running{false};
    // Last requested mode, one character per channel; its length is fixed at construction. Guarded
    // by m_configurationMutex.
    std::string m_configuration;
    VN_FlexMutex m_configurationMutex;
    // Changes not yet taken by the thread. Guarded by m_nextCommandMutex.
    std::string m_nextCommand;
    VN_FlexMutex m_nextCommandMutex;
    std::thread m_thread;
};

VNHWMonitorStateMachine_PoCXP::VNHWMonitorStateMachine_PoCXP(VNHW_HANDLE_STRUCT& device)
    : VNHWMonitorStateMachine_Abstract(device), m_impl(new VNHWMonitorStateMachine_PoCXPPimpl(device)) {
    // The base class becomes the owner; m_impl stays as a plain pointer for the two calls below
    // and must not be deleted here.
    SetImplementation(std::unique_ptr<VNHWMonitorStateMachinePimpl_Base>(m_impl));
}

void VNHWMonitorStateMachine_PoCXP::SetConfiguration(const std::string& configuration) {
    m_impl->SetConfiguration(configuration);
}

std::string VNHWMonitorStateMachine_PoCXP::GetConfiguration() const { return m_impl->GetConfiguration(); }
