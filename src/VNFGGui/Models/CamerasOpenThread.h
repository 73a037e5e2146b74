// Opening every detected camera off the GUI thread: a long-lived worker that
// runs GrabberModel::OpenCamera for each camera of the requested model and
// signals the end of every pass with completed().
#ifndef ZANDREL_CAMERASOPENTHREAD_H
#define ZANDREL_CAMERASOPENTHREAD_H

#include <QThread>

#include <memory>

class GrabberModel;
struct WorkerThreadControl;

class CamerasOpenThread : public QThread {
    Q_OBJECT
public:
    explicit CamerasOpenThread(QObject* parent = nullptr);
    ~CamerasOpenThread() override;
    void RequestOpen(GrabberModel* model);

signals:
    void completed();

protected:
    void run() override;

private:
    std::unique_ptr<WorkerThreadControl> m_control;
};

#endif
