/*
 * Feeds UTF-8 bytes into the text view of the generated form, one append per write, so how the
 * writer groups its writes decides where paragraphs break.
 */
#include "SystemMessagesWindow.h"

#include <cstring>

#include "GuiSettings.h"
#include "VNLogger.h"
#include "ui_SystemMessagesWindow.h"

VNLOGGER_BIND_FILE();

SystemMessagesWindow::SystemMessagesWindow(QWidget* parent) : QWidget(parent), ui(new Ui::SystemMessagesWindow) {
    // Read so that it stands in the store; the view is always the text view.
    InitSetting<bool>(SettingAlpha, QStringLiteral("SystemMessagesWebView"), true);
    ui->setupUi(this);
}

SystemMessagesWindow::~SystemMessagesWindow() {
    delete ui;
}

long long SystemMessagesWindow::writeData(const char* bytes, long long length) {
    long long count = length;
    if (bytes && static_cast<int>(static_cast<unsigned int>(length)) == -1)
        count = static_cast<long long>(std::strlen(bytes));
    // A null pointer or any other negative length becomes zero characters, yet append still runs
    // and adds an empty paragraph.
    if (!bytes || count < 0) count = 0;
    ui->systemMesagesTextEdit->append(QString::fromUtf8(bytes ? bytes : "", static_cast<int>(count)));
    return length;
}

QTextEdit* SystemMessagesWindow::contentWidget() const {
    return ui->systemMesagesTextEdit;
}

void SystemMessagesWindow::on_actionClearMessages_triggered() {
    ui->systemMesagesTextEdit->clear();
}
