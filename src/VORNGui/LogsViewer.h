// A log widget with per-level toggles (trace, debug, information, warning,
// error). Its toggles filter nothing; the text comes from its owner.
#ifndef VORNGUI_LOGSVIEWER_H
#define VORNGUI_LOGSVIEWER_H

#include <QWidget>

class QAction;
class QPlainTextEdit;
class QToolBar;

class LogsViewer : public QWidget {
    Q_OBJECT

public:
    explicit LogsViewer(QWidget* parent = nullptr);

private slots:
    void on_actionClear_triggered();
    void on_actionTraces_toggled(bool checked);
    void on_actionDebugs_toggled(bool checked);
    void on_actionInfos_toggled(bool checked);
    void on_actionWarnings_toggled(bool checked);
    void on_actionErrors_toggled(bool checked);

private:
    QToolBar* logsToolBar;
    QPlainTextEdit* logsTextEdit;
};

#endif
