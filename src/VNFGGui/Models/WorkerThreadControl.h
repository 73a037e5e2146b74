// The control block of the scan and open threads: the request and stop
// flags and the model to work on, posted under the mutex and read by the
// worker between and during passes.
#ifndef ZANDREL_WORKERTHREADCONTROL_H
#define ZANDREL_WORKERTHREADCONTROL_H

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class GrabberModel;

struct WorkerThreadControl {
    QMutex mutex;
    QWaitCondition condition;
    std::atomic<bool> requestPending{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<GrabberModel*> model{nullptr};
    bool retainOpenCameras = true;

    // Stores the model and wakes the worker, or starts it.
    void Request(QThread& thread, GrabberModel* requested) {
        QMutexLocker lock(&mutex);
        model.store(requested);
        if (thread.isRunning()) {
            requestPending.store(true);
            condition.wakeOne();
        } else {
            thread.start(QThread::LowPriority);
        }
    }
    // Sets the stop, wakes the worker and waits for its end.
    void Stop(QThread& thread) {
        {
            QMutexLocker lock(&mutex);
            stopRequested.store(true);
            condition.wakeOne();
        }
        thread.wait();
    }
    // After a pass: true to run another one at once.
    bool NextPass() {
        if (requestPending.exchange(false)) return !stopRequested.load();
        QMutexLocker lock(&mutex);
        while (!requestPending.load() && !stopRequested.load()) condition.wait(&mutex);
        requestPending.store(false);
        return !stopRequested.load();
    }
};

#endif
