/*
 * Runs camera scans on a worker thread: requests and the stop go through the shared control block,
 * and run() repeats its pass for as long as NextPass() returns true.
 */
#include "CameraScanThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "GrabberModel.h"
#include "VNLogger.h"
#include "WorkerThreadControl.h"

static VNPocoLogger* cameraScanThreadLogger = InitLogger(nullptr, "CameraScanThread", VNLOG_LEVEL_INHERIT);

CameraScanThread::CameraScanThread(QObject* parent) : QThread(parent), m_control(new WorkerThreadControl) {}

CameraScanThread::~CameraScanThread() { m_control->Stop(*this); }

void CameraScanThread::RequestScan(GrabberModel* model) { m_control->Request(*this, model); }

void CameraScanThread::run() {
    VNLoggerScopeHandler<char> scope(cameraScanThreadLogger, "[64]", "run", VNLOG_LEVEL_INHERIT, "threadID: %lX",
                                     static_cast<unsigned long>(syscall(SYS_gettid)));
    // A stop that came before the thread got going ends it with no scan and no completed().
    if (m_control->stopRequested.load()) return;
    do {
        if (GrabberModel* model = m_control->model.load()) {
            bool retain = m_control->retainOpenCameras;
            model->CamerasScan(retain, false);
        }
        // Also emitted when the model was null and nothing was scanned.
        emit completed();
    } while (m_control->NextPass());
}
