/*
 * Opens cameras one by one on a worker thread: requests and the stop go through the shared control
 * block, and run() repeats its pass for as long as NextPass() returns true.
 */
#include "CamerasOpenThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "GrabberModel.h"
#include "VNLogger.h"
#include "WorkerThreadControl.h"

static VNPocoLogger* camerasOpenThreadLogger = InitLogger(nullptr, "CamerasOpenThread", VNLOG_LEVEL_INHERIT);

CamerasOpenThread::CamerasOpenThread(QObject* parent) : QThread(parent), m_control(new WorkerThreadControl) {}

CamerasOpenThread::~CamerasOpenThread() { m_control->Stop(*this); }

void CamerasOpenThread::RequestOpen(GrabberModel* model) { m_control->Request(*this, model); }

void CamerasOpenThread::run() {
    VNLoggerScopeHandler<char> scope(camerasOpenThreadLogger, "[69]", "run", VNLOG_LEVEL_INHERIT, "threadID: %lX",
                                     static_cast<unsigned long>(syscall(SYS_gettid)));
    if (m_control->stopRequested.load()) return;
    do {
        // The model is taken anew for each camera: a request for another
        // model moves the rest of the pass to it.
        for (int i = 0;; ++i) {
            GrabberModel* model = m_control->model.load();
            // The count is read again for each camera too. With 3 detected cameras, indices 0 to 2
            // are opened; a null model or a count of 0 leads straight to completed().
            if (!model || i >= model->GetDetectedCameras()) break;
            model->OpenCamera(i, QString(), QString());
        }
        emit completed();
    } while (m_control->NextPass());
}
