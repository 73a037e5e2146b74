// The firmware write of the wizard, off the GUI thread: progress and the
// result go to the page through queued signals.
#ifndef VNFGGUI_VIEWS_FIRMWAREUPDATETHREAD_H
#define VNFGGUI_VIEWS_FIRMWAREUPDATETHREAD_H

#include <QString>
#include <QThread>

#include "FGStatus.h"

class GrabberModel;
class QWidget;
struct _update_status_hw;

class FirmwareUpdateThread : public QThread {
    Q_OBJECT

public:
    FirmwareUpdateThread(QWidget* page, GrabberModel* grabber, const QString& path);

    // The progress of a report: phase 0 while writing, 1 while validating;
    // the percentage done, or -1 when the report gives no total.
    static void ProgressOf(const _update_status_hw& status, int& phase, int& progress);

signals:
    void updateProgress(int phase, int progress);
    // Sent before a failed result.
    void failureReason(const QString& reason);
    void resultReady(bool result);

protected:
    void run() override;

private:
    static unsigned char Progress(const _update_status_hw* status, void* context);
    // The hand-overs to the page: each only emits its queued signals, so
    // that below these calls runs nothing but Qt's posting of the event
    // (whose lock tools that do not see into Qt cannot see; tests/tsan.supp
    // names these frames).
    void handOverProgress(int phase, int progress);
    void handOverResult(bool result, const QString& reason);

    QWidget* m_pPage;
    GrabberModel* m_pGrabber;
    QString m_path;
};

#endif
