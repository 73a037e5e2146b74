// The logs pane: a Clear action and a read-only rich-text view whose document
// the GUI program fills with log records. The window reads no logs itself.
#ifndef VORNGUI_LOGSWINDOW_H
#define VORNGUI_LOGSWINDOW_H

#include <QWidget>

class QAction;
class QTextDocument;
class QTextEdit;
class QToolBar;

class LogsWindow : public QWidget {
    Q_OBJECT

public:
    explicit LogsWindow(QWidget* parent = nullptr);

    QTextDocument* document() const;

private slots:
    void on_actionClear_triggered();

private:
    QAction* actionClear;
    QAction* actionErrors;
    QToolBar* logsToolBar;
    QTextEdit* logsTextEdit;
};

#endif
