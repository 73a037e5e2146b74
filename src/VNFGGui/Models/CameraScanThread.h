// Camera scans off the GUI thread: a long-lived worker that runs
// GrabberModel::CamerasScan (keeping open cameras) for each request and
// signals the end of every pass with completed(). Requests that arrive during
// a pass are folded into one further pass.
#ifndef ZANDREL_CAMERASCANTHREAD_H
#define ZANDREL_CAMERASCANTHREAD_H

#include <QThread>

#include <memory>

class GrabberModel;
struct WorkerThreadControl;

class CameraScanThread : public QThread {
    Q_OBJECT
public:
    explicit CameraScanThread(QObject* parent = nullptr);
    ~CameraScanThread() override;
    void RequestScan(GrabberModel* model);

signals:
    void completed();

protected:
    void run() override;

private:
    std::unique_ptr<WorkerThreadControl> m_control;
};

#endif
