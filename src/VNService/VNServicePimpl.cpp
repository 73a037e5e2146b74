/*
 * Carries the service through its life: Initialize takes the lock, binds the endpoint, activates
 * the service role and opens the boards; Run then calls Iterate until that returns false or the
 * run flag drops. Suspend and ResumeSuspend close and reopen the boards while the endpoint stays
 * up. They share m_models, m_pciKeyIndex and m_suspended, which no mutex protects, so they belong
 * on the request thread. The endpoint has a mutex because another thread may shut it down.
 */
#include "VNServicePimpl.h"

#include <chrono>

#include "VNHWInitParameters.h"
#include "VNHWDeviceInfo.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWService.h"
#include "VNServiceLogger.h"
#include "VNIPCEndpoint.h"
#include "VNServiceMessenger.h"
#include "VNServiceSettings.h"

VNSERVICE_BIND_UNIT_LOGGER("VNService");

namespace {

// These match the resumeType values 1 and 2 of ResumeSuspend; 0 has no constant because no setting
// filters it.
constexpr int kResumeAutomatic = 1;
constexpr int kResumeFromSuspend = 2;

// Sleeps the whole time; sleep_for resumes after signals.
void Delay(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

const char* SuccessText(bool success) { return success ? "Succeeded" : "Failed"; }

}  // namespace

VNServicePimpl::VNServicePimpl(bool daemon) : m_daemon(daemon) { ReadConfigResumeProcOn_PBT(); }

VNServicePimpl::~VNServicePimpl() {
    // The loop thread is joined before the models go, since a request it is still serving may use
    // them.
    StopThread();
    m_pciKeyIndex.clear();
    m_models.clear();  // each model closes its board
}

// Runs at construction and again at the start of each ResumeSuspend, so that a power event is
// judged by flags set anew.
void VNServicePimpl::ReadConfigResumeProcOn_PBT() {
    m_restartOnResume = VNServiceSettings::RestartOnResume();
    m_resumeOnAutomatic = VNServiceSettings::ResumeOnAutomatic();
    m_resumeOnSuspend = VNServiceSettings::ResumeOnSuspend();
    if (m_resumeOnAutomatic && m_resumeOnSuspend) {
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING,
                      "[155]: 'ResumeProcOn-PBT_APMRESUMEAUTOMATIC' is 'true', 'ResumeProcOn-PBT_APMRESUMESUSPEND' "
                      "will be reseet to 'false' because only one of them can be active");
        m_resumeOnSuspend = false;
    }
}

bool VNServicePimpl::BindEndpoint() {
    const std::string address = VNServiceSettings::IpcAddress();
    // Creation happens under the mutex, so a concurrent shutdown finds either no messenger or a
    // complete one, never one half built.
    std::lock_guard<std::mutex> guard(m_endpointMutex);
    // A shutdown that came first wins. Without this test the new endpoint would miss its shutdown
    // and a later receive could block for good. Initialize then fails with no start failure text.
    if (m_endpointShutDown) return false;
    m_messenger = std::make_unique<VNServiceMessenger>(address.c_str());
    if (m_messenger->IsConnected()) return true;
    VNLOG(Poco::Message::PRIO_ERROR, "Couldn't bind the request endpoint '%s'", address.c_str());
    m_startFailure = "cannot bind the request endpoint '" + VNIPC::EndpointPath(address) +
                     "': " + m_messenger->LastErrorText();
    return false;
}

// Sets the flag even when no endpoint exists yet, so that a later BindEndpoint refuses. The
// messenger is shut down but not destroyed, because the loop thread may be inside a receive on it.
void VNServicePimpl::ShutDownEndpoint() {
    std::lock_guard<std::mutex> guard(m_endpointMutex);
    m_endpointShutDown = true;
    if (m_messenger) m_messenger->Shutdown();
}

// Stops at the first step that fails and undoes nothing itself; the lock is given back by
// Shutdown. Only the lock and the endpoint leave a text for StartFailure, a failed activation just
// logs.
bool VNServicePimpl::Initialize() {
    VNSERVICE_SCOPE(scope, 352, "Initialize");
    const uint32_t delay = VNServiceSettings::DelayInit();
    // The wait comes before the lock is taken, so this process does not hold it while idle; 0
    // means no wait.
    if (delay != 0) {
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING,
                      "[357]: Service initialization will be delayed for %d milliseconds...", static_cast<int>(delay));
        Delay(delay);
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[359]: Service initialization was delayed for %d milliseconds.",
                      static_cast<int>(delay));
    }

    // The lock comes before the endpoint, so that a second instance never
    // touches the endpoint of the running service.
    if (VNHW_LockService() != HW_OK) {
        m_startFailure = VNHW_ServiceLockFailure();
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning false, Failed to lock this process as service");
        return false;
    }
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[384]: Service process locked successfully");

    if (!BindEndpoint()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning false, Failed to bind the request endpoint");
        return false;
    }

    // The empty braces zero every field, so one that is not set below stays 0.
    VNHWLib_InitParameters parameters{};
    parameters.InterruptRestart = 0;
    parameters.NoExclusiveLock = 1;
    parameters.ServiceProcess = 1;
    parameters.ServiceLessRun = 0;
    parameters.InterruptSharing = VNServiceSettings::InterruptSharing() ? 1 : 0;
    VNHW_Initialize(&parameters);

    if (VNHW_ServiceActivate(m_daemon) != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning false, Failed to activate service");
        return false;
    }
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[410]: Service activated successfully");

    const bool opened = OpenDevices();
    VNLOG_SCOPE_EXIT(scope, opened ? Poco::Message::PRIO_INFORMATION : Poco::Message::PRIO_ERROR,
                     "Returning bOpenDevices, %s", SuccessText(opened));
    return opened;
}

// Opens the boards the scan finds, then starts their power monitoring if the settings ask for it.
// A board that does not open is logged and left out, and a monitor that does not start is only
// logged, so the result is true even with no board open. Models are appended without clearing the
// list, so callers must come with an empty one: Initialize on a fresh object, ResumeSuspend after
// CloseDevices.
bool VNServicePimpl::OpenDevices() {
    VNSERVICE_SCOPE(scope, 421, "OpenDevices");
    uint32_t productIds[VNHW_MAX_DEVICES] = {};
    const uint64_t count = VNHW_Scan(productIds, VNHW_MAX_DEVICES, nullptr, 0);
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[431]: Detected %d devices:", static_cast<int>(count));

    for (uint64_t index = 0; index < count; ++index) {
        auto model = std::make_unique<HWDeviceModel>(static_cast<unsigned>(index));
        if (!model->Open()) {
            VNSERVICE_LOG(Poco::Message::PRIO_ERROR, "[440]: Couldn't open device #%d: %s", static_cast<int>(index),
                          model->Description().c_str());
            continue;
        }
        VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[444]: Opened device #%d: %s", static_cast<int>(index),
                      model->Description().c_str());
        // Stores the position in m_models, not the scan number: if device #1 of three fails to
        // open, #0 gets position 0 and #2 position 1. The key and the size must be read before the
        // push, which moves the model away and grows the list. A second model with the same key
        // would take over the entry.
        m_pciKeyIndex[model->PciKey()] = m_models.size();
        m_models.push_back(std::move(model));
    }

    const std::string separator(90, '=');
    if (VNServiceSettings::PoCXPStartOnBoot()) {
        VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION,
                      "[456]: ============================ Devices opened, starting  PoCXP Monitors "
                      "====================");
        VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[457]: %s", separator.c_str());
        if (m_models.empty()) {
            VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[477]: 0 devices detected, no PoCXP Monitors started");
        } else {
            const std::string rule(90, '-');
            for (const auto& model : m_models) {
                // The start is tried first; only when it fails does CanMonitorPoCXP tell a board
                // without the hardware, which is normal, from a real failure, which is a warning.
                if (model->MonitorPoCXP())
                    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION,
                                  "[466]: PoCXP monitoring activated successfully for %s",
                                  model->Description().c_str());
                else if (!model->CanMonitorPoCXP())
                    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION,
                                  "[468]: No PoCXP monitoring for %s: the board has no power over CoaXPress",
                                  model->Description().c_str());
                else
                    VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[470]: Failed to activate PoCXP monitoring for %s",
                                  model->Description().c_str());
                VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[472]: %s", rule.c_str());
            }
        }
        VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[480]: %s", separator.c_str());
    } else {
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[484]: PoCXP monitoring is not enabled by setting '%s'",
                      VNServiceSettings::PoCXPStartOnBootKey);
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[485]: %s", separator.c_str());
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success true (0x%X)", 1u);
    return true;
}

bool VNServicePimpl::CloseDevices() {
    VNSERVICE_SCOPE(scope, 493, "CloseDevices");
    // Monitoring is stopped while the boards are still open. A failed stop is only logged and the
    // boards close regardless.
    if (VNHW_StopPoCXPMonitor(VNHWHANDLE(0)) == HW_OK)
        VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[507]: PoCXP monitoring deactivated successfully");
    else
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[503]: Failed to deactivate PoCXP monitoring");
    m_pciKeyIndex.clear();
    m_models.clear();  // each model closes its board
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success true (0x%X)", 1u);
    return true;
}

bool VNServicePimpl::Suspend() {
    VNSERVICE_SCOPE(scope, 1137, "Suspend");
    if (m_suspended) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING, "Returning true, Already suspended");
        return true;
    }
    // Set before the boards close and kept whatever CloseDevices returns, so a repeated Suspend
    // ends at the test above.
    m_suspended = true;
    const bool closed = CloseDevices();
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success res (0x%X)", closed ? 1u : 0u);
    return closed;
}

bool VNServicePimpl::RestartService() {
    // A process cannot restart itself here: the operator's service manager
    // restarts the program. Reporting success would leave the service
    // suspended behind an acknowledged resume.
    VNLOG(Poco::Message::PRIO_ERROR,
          "The service cannot restart itself on this system; it stays suspended. Turn the conf setting "
          "'VNService.RestartOnResume' off to have a resume reopen the boards, or restart the program.");
    return false;
}

bool VNServicePimpl::ResumeSuspend(int resumeType) {
    VNSERVICE_SCOPE(scope, 1152, "ResumeSuspend");
    ReadConfigResumeProcOn_PBT();
    // With the automatic flag on and the other off, type 1 goes on and type 2 returns false, even
    // when the service is not suspended. Type 0 matches neither test and passes whatever the flags
    // say.
    if ((resumeType == kResumeAutomatic && !m_resumeOnAutomatic) ||
        (resumeType == kResumeFromSuspend && !m_resumeOnSuspend))
        return false;
    if (!m_suspended) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING, "Returning true, Not currently suspended");
        return true;
    }
    m_restartOnResume = VNServiceSettings::RestartOnResume();
    // This branch opens no boards and leaves m_suspended set, so a later resume with the setting
    // off can still reopen them.
    if (m_restartOnResume) {
        const bool restarted = RestartService();
        VNLOG_SCOPE_EXIT(scope, restarted ? Poco::Message::PRIO_INFORMATION : Poco::Message::PRIO_ERROR,
                         "Returning bRestartResult (0x%X)", restarted ? 1u : 0u);
        return restarted;
    }
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[1185]: Restart is not required by current settings");
    if (!OpenDevices()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning false, Couldn't open devices");
        return false;
    }
    // Cleared only once the boards are open again, so that a failed resume can be repeated.
    m_suspended = false;
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success true (0x%X)", 1u);
    return true;
}

void VNServicePimpl::Shutdown() {
    VNSERVICE_SCOPE(scope, 1236, "Shutdown");
    // The endpoint goes down before the lock is released, because another instance may take the
    // lock at once and bind the same endpoint.
    ShutDownEndpoint();
    if (VNHW_UnlockService() != HW_OK)
        VNSERVICE_LOG(Poco::Message::PRIO_WARNING, "[1245]: Failed to unlock this process as service");
}

int VNServicePimpl::Run() {
    const uint32_t period = VNServiceSettings::LoopPeriod();
    VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[535]: Loop Period: %d ms", static_cast<int>(period));
    while (m_run) {
        VNSERVICE_LOG(Poco::Message::PRIO_TRACE, "[540]: Loop entry");
        if (!Iterate()) break;
        // Delay sleeps its full time, so a StopThread that comes now waits up to one period for
        // the join.
        if (period > 0) Delay(period);
        if (!m_run) {
            VNSERVICE_LOG(Poco::Message::PRIO_INFORMATION, "[551]: Run flag shut down, exiting.");
            break;
        }
    }
    // However the loop ended, monitoring stops here while the boards stay open. Clearing the flag
    // makes IsThreadRunning answer false also when Iterate ended the loop.
    VNHW_StopPoCXPMonitor(VNHWHANDLE(0));
    m_run = false;
    return 0;
}

void VNServicePimpl::StartThread() {
    // A loop that ended by itself leaves its thread joinable until StopThread joins it, and
    // assigning over a joinable std::thread would terminate the program.
    if (m_runThread.joinable()) return;
    // Must precede the thread's creation, or Run could find the flag false and leave at once.
    m_run = true;
    m_runThread = std::thread([this] { Run(); });
}

void VNServicePimpl::StopThread() {
    // Cleared before the endpoint's shutdown, so that the loop does not go round again once its
    // receive returns. The loop thread must not call this itself, as it cannot join itself.
    m_run = false;
    if (!m_runThread.joinable()) return;
    // The loop waits in a receive that only the endpoint's shutdown ends.
    ShutDownEndpoint();
    m_runThread.join();
}

// Reports the run flag, not the thread: it is false as soon as StopThread begins, though the loop
// may still be finishing a request.
bool VNServicePimpl::IsThreadRunning() const { return m_run; }
