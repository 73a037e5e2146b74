// The system-messages window: a tool bar with "Clear" over a read-only text
// view in which every system message becomes one paragraph. The GUI program
// joins it to the system-message stream through a write-only device of its
// own whose writes end in writeData.
#ifndef VORNGUI_SETTINGS_SYSTEMMESSAGESWINDOW_H
#define VORNGUI_SETTINGS_SYSTEMMESSAGESWINDOW_H

#include <QWidget>

class QTextEdit;
namespace Ui {
class SystemMessagesWindow;
}

class SystemMessagesWindow : public QWidget {
    Q_OBJECT

public:
    explicit SystemMessagesWindow(QWidget* parent = nullptr);
    ~SystemMessagesWindow() override;

    // Appends the UTF-8 text as a new paragraph (rich text when it looks like
    // HTML); a length whose low 32 bits are -1 takes the zero-terminated
    // length. Returns `length` unchanged.
    long long writeData(const char* data, long long length);
    QTextEdit* contentWidget() const;

private slots:
    void on_actionClearMessages_triggered();

private:
    Ui::SystemMessagesWindow* ui;
};

#endif
