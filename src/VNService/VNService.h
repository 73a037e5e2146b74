#pragma once

// The hardware service: the one process of the machine that holds the
// service lock, opens and resets every board, watches camera power, and
// answers the other processes' text requests (VNServiceProtocol.h) one after
// another on its endpoint.
//
//     VNService service(false);
//     if (service.Initialize())            // lock, endpoint, boards
//         while (service.Iterate()) ...    // serves until the endpoint closes
//     // another thread: service.Shutdown() ends a blocked Iterate
//
// Initialize and the request loop run on one thread; Shutdown is the only
// call another thread may make meanwhile.

#include <memory>
#include <string>

class VNServicePimpl;

class VNService {
public:
    // `daemon`: the program runs detached (not interactive); the service
    // role then requires the lock.
    explicit VNService(bool daemon);
    // Closes every board still open and the endpoint.
    virtual ~VNService();

    VNService(const VNService&) = delete;
    VNService& operator=(const VNService&) = delete;

    // Takes the service lock, binds the endpoint, initialises the hardware
    // layer as the service and opens every board; false when the lock, the
    // endpoint or the service role cannot be had.
    bool Initialize();
    // Why Initialize failed, for the operator: the lock and the running
    // service, or the endpoint path that cannot be bound and why; empty when
    // it did not fail on these.
    std::string StartFailure() const;
    // Serves requests until the endpoint is shut down or fails; false once
    // "T:Shutdown:" was served.
    bool Iterate();
    // Closes every board until ResumeSuspend; true also when already
    // suspended.
    bool Suspend();
    // Reopens the boards; resumeType 0 is a request, 1 and 2 the power
    // events the settings name.
    bool ResumeSuspend(int resumeType);
    // Shuts the endpoint down (a blocked Iterate returns) and releases the
    // service lock; the boards stay open until destruction.
    void Shutdown();

    // An own thread that runs the request loop every loop period;
    // StopThread shuts the endpoint down to end it.
    void StartThread();
    void StopThread();
    bool IsThreadRunning() const;

private:
    std::unique_ptr<VNServicePimpl> m_pimpl;
};
