/*
 * Runs the hardware service on a Poco task thread, while cancel() arrives from another thread. A
 * run goes from initialisation through blocking the interrupt signal to a loop that alternates one
 * Iterate() with a pause. Both ends of the run, failed start or finished loop, request termination
 * of the whole application. The two threads meet in the task's cancelled state, and the start's
 * outcome is left in members for whoever reads them after the task ended.
 */
#include "VNServiceTask.h"

#include <Poco/Util/ServerApplication.h>
#include <pthread.h>
#include <signal.h>

#include <string>

#include "DriverRequest.h"
#include "VNService.h"
#include "VNServiceLogger.h"
#include "VNServiceSettings.h"

VNSERVICE_BIND_UNIT_LOGGER("VNServicePoco");

namespace {

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The hardware layer's interrupt signal goes to its other threads, never to
// the one that serves requests.
void BlockInterruptSignal() {
    // pthread_sigmask changes the calling thread alone. Threads it creates later inherit the mask,
    // so the call comes after Initialize().
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, WD_INTERRUPT_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

VNServiceTask::VNServiceTask(bool daemon)
    : Poco::Task("VNServiceTask"), m_service(std::make_unique<VNService>(daemon)) {}

// Defined here because the header merely declares VNService, and unique_ptr needs the complete
// type to delete it.
VNServiceTask::~VNServiceTask() = default;

void VNServiceTask::runTask() {
    if (!m_service->Initialize()) {
        // A stop requested while the service started is no failure.
        m_initializationFailure = m_service->StartFailure();
        // The text is stored before the atomic flag, so a reader that sees the flag set also sees
        // the reason.
        m_initializationFailed = !isCancelled();
        VNLOG_TO_PTR<Poco::Message::PRIO_FATAL>(VNLOG_FILE_LOGGER, "runTask",
                                                "[63]: Service initialization failed, terminating task...");
        // This requests termination and returns, so the task must still leave by itself.
        Poco::Util::ServerApplication::terminate();
        return;
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
        VNLOG_FILE_LOGGER, "runTask", "[67]: ============================ SERVICE INITIALIZED ====================");
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "runTask", "[68]: %s",
                                                  std::string(69, '=').c_str());
    const uint32_t period = VNServiceSettings::LoopPeriod();
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "runTask", "[72]: Loop Period: %d ms",
                                                  static_cast<int>(period));
    BlockInterruptSignal();

    // These two feed the closing record: a cancel during the pause logs true/true, a cancel that
    // ends Iterate() logs true/false, and a service that stops by itself logs false/false.
    bool cancelled = false;
    bool iterate = true;
    for (;;) {
        if (isCancelled()) {
            cancelled = true;
            iterate = false;
            break;
        }
        if (!m_service->Iterate()) {
            cancelled = isCancelled();
            iterate = false;
            break;
        }
        // Poco's Task::sleep returns true as soon as the task is cancelled, so a long period does
        // not hold up a stop.
        if (sleep(static_cast<long>(period)) || isCancelled()) {
            cancelled = true;
            break;
        }
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "runTask",
                                                  "[82]: Tasks is finising due to: IsCancelled='%s', Iterate='%s'",
                                                  TrueFalse(cancelled), TrueFalse(iterate));
    Poco::Util::ServerApplication::terminate();
}

void VNServiceTask::cancel() {
    // Marked cancelled first, so that a start cut short by the shutdown is
    // seen as stopped, not as failed.
    Poco::Task::cancel();
    m_service->Shutdown();
}
