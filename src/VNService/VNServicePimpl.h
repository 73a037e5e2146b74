#pragma once

// The service's implementation: its state (boards, PCI-key index, suspended
// flag, endpoint) and the request loop with one handler per request.
// Everything but Shutdown runs on the thread that called Initialize.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HWDeviceModel.h"

class VNServiceMessenger;

class VNServicePimpl {
public:
    explicit VNServicePimpl(bool daemon);
    ~VNServicePimpl();

    VNServicePimpl(const VNServicePimpl&) = delete;
    VNServicePimpl& operator=(const VNServicePimpl&) = delete;

    bool Initialize();
    // Why the last Initialize failed to take the lock or bind the endpoint,
    // naming the lock file or the endpoint path; empty otherwise.
    const std::string& StartFailure() const { return m_startFailure; }
    bool Iterate();
    bool Suspend();
    bool ResumeSuspend(int resumeType);
    void Shutdown();

    bool OpenDevices();
    bool CloseDevices();

    // The own loop thread: Run serves requests every loop period while the
    // run flag is set.
    int Run();
    void StartThread();
    void StopThread();
    bool IsThreadRunning() const;

private:
    // A request handler: the whole request text and its body (the text after
    // the prefix); returns the reply.
    typedef std::string (VNServicePimpl::*Handler)(const std::string& request, const std::string& body);
    struct RequestRoute {
        const char* prefix;
        Handler handler;
    };
    static const RequestRoute kServedAlways[];
    static const RequestRoute kServedUnlessSuspended[];

    // Reads the two resume flags, of which only the automatic one stays on
    // when both are.
    void ReadConfigResumeProcOn_PBT();
    // The platform's restart of the service process; none on this system.
    bool RestartService();
    // Creates and binds the endpoint unless Shutdown came first.
    bool BindEndpoint();
    void ShutDownEndpoint();

    // One request, whatever it holds, gives one reply; a request cut to the
    // receive buffer is refused whole.
    std::string Serve(const std::string& request, bool cut);
    std::string Dispatch(const std::string& request);
    static const RequestRoute* FindRoute(const RequestRoute* routes, const std::string& request);

    // The model that holds `handle`, or null.
    const HWDeviceModel* ModelOf(unsigned handle) const;
    // The board's readout text, or false when the board has no readout
    // memory.
    bool AdcReadoutText(const HWDeviceModel& model, std::string& text) const;

    std::string OnPing(const std::string& request, const std::string& body);
    std::string OnRequestState(const std::string& request, const std::string& body);
    std::string OnIsSuspended(const std::string& request, const std::string& body);
    std::string OnResumeSuspend(const std::string& request, const std::string& body);
    std::string OnShutdown(const std::string& request, const std::string& body);
    std::string OnLogChannelGet(const std::string& request, const std::string& body);
    std::string OnLogChannelSwitch(const std::string& request, const std::string& body);
    std::string OnSuspend(const std::string& request, const std::string& body);
    std::string OnPoCXPCanMonitor(const std::string& request, const std::string& body);
    std::string OnPoCxpGetAdcReadouts(const std::string& request, const std::string& body);
    std::string OnPoCXPDoesMonitorAutoStart(const std::string& request, const std::string& body);
    std::string OnPoCXPSetMonitorAutoStart(const std::string& request, const std::string& body);
    std::string OnPoCXPActivate(const std::string& request, const std::string& body);
    std::string OnPoCXPDeactivate(const std::string& request, const std::string& body);
    std::string OnPoCXPIsMonitored(const std::string& request, const std::string& body);
    std::string OnPoCxpCmd(const std::string& request, const std::string& body);
    std::string OnINT3Activate(const std::string& request, const std::string& body);
    std::string OnINT3Deactivate(const std::string& request, const std::string& body);
    std::string OnFlashRead(const std::string& request, const std::string& body);
    std::string OnFlashWrite(const std::string& request, const std::string& body);
    std::string OnIsInterprocessSupported(const std::string& request, const std::string& body);
    std::string OnDDRPartNumberRead(const std::string& request, const std::string& body);

    // Starts or stops power monitoring unless it is already as wanted.
    std::string SetPoCXPMonitoring(const std::string& request, const std::string& body, bool on);

    const bool m_daemon;
    std::thread m_runThread;
    std::atomic<bool> m_run{false};

    // Guards the endpoint's creation against Shutdown from another thread.
    std::mutex m_endpointMutex;
    bool m_endpointShutDown = false;
    std::string m_startFailure;
    std::unique_ptr<VNServiceMessenger> m_messenger;

    std::vector<std::unique_ptr<HWDeviceModel>> m_models;
    std::map<std::string, std::size_t> m_pciKeyIndex;
    bool m_suspended = false;
    // Set by "T:Shutdown:": the request loop ends after its reply.
    bool m_shutdownRequested = false;

    bool m_restartOnResume = false;
    bool m_resumeOnAutomatic = true;
    bool m_resumeOnSuspend = false;
};
