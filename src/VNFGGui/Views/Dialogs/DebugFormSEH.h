// Debug page: each click starts a detached short-lived thread that logs a
// warning-level scope and sleeps in it, to watch threads come and go in the
// logs.
#ifndef VNFGGUI_VIEWS_DEBUGFORMSEH_H
#define VNFGGUI_VIEWS_DEBUGFORMSEH_H

#include <QWidget>

namespace Ui {
class DebugFormSEH;
}

class DebugFormSEH : public QWidget {
    Q_OBJECT

public:
    explicit DebugFormSEH(QWidget* parent = nullptr);
    ~DebugFormSEH() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::DebugFormSEH* ui;
};

#endif
