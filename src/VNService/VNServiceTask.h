#pragma once

// The task that is the service: it owns the VNService, initialises it and
// runs its request loop until the service is told to shut down or the task
// is cancelled, then asks the application to terminate.

#include <Poco/Task.h>

#include <atomic>
#include <memory>
#include <string>

class VNService;

class VNServiceTask : public Poco::Task {
public:
    // `daemon`: the program runs detached (not interactive).
    explicit VNServiceTask(bool daemon);
    ~VNServiceTask() override;

    void runTask() override;
    // Cancels the task, then shuts the service's endpoint down and releases
    // the service lock, so that a blocked request loop returns.
    void cancel() override;

    // Whether the service could not be initialised; valid once the task ended.
    bool InitializationFailed() const { return m_initializationFailed; }
    // Why, when the lock or the endpoint was the cause; valid likewise.
    const std::string& InitializationFailure() const { return m_initializationFailure; }

private:
    std::unique_ptr<VNService> m_service;
    std::atomic<bool> m_initializationFailed{false};
    std::string m_initializationFailure;
};
