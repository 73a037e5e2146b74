// Debug page: each click starts a detached thread that makes one call of
// the grabber library's parameter access on the third grabber, so that
// quick clicks overlap and the library's concurrent-call detection and logs
// can be watched. Nothing acts on the statuses; each thread puts its call and
// status into a debug record of its own logger.
#ifndef VNFGGUI_VIEWS_DEBUGFORMCONCURRENTCALLS_H
#define VNFGGUI_VIEWS_DEBUGFORMCONCURRENTCALLS_H

#include <QWidget>

namespace Ui {
class DebugFormConcurrentCalls;
}

class DebugFormConcurrentCalls : public QWidget {
    Q_OBJECT

public:
    explicit DebugFormConcurrentCalls(QWidget* parent = nullptr);
    ~DebugFormConcurrentCalls() override;

private slots:
    void on_pushButtonVNFG_GetGrabberValue_clicked();
    void on_pushButtonVNFG_SetGrabberValue_clicked();

private:
    Ui::DebugFormConcurrentCalls* ui;
};

#endif
