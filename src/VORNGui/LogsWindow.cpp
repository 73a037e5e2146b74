/*
 * Lays out a log pane whose text belongs to the view but is written from outside through
 * document(). The constructor names the children and then lets Qt connect the Clear action by
 * name. Clearing empties that same document, so the outside writer and the Clear action work on
 * shared content.
 */
#include "LogsWindow.h"

#include <QAction>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

LogsWindow::LogsWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogsWindow"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    actionClear = new QAction(QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Clear-Messages.png")),
                              QStringLiteral("Clear"), this);
    actionClear->setObjectName(QStringLiteral("actionClear"));
    actionErrors = new QAction(QStringLiteral("E"), this);
    actionErrors->setObjectName(QStringLiteral("actionErrors"));
    actionErrors->setCheckable(true);
    actionErrors->setToolTip(QStringLiteral("select [Error] messages"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    logsToolBar = new QToolBar(this);
    logsToolBar->setObjectName(QStringLiteral("logsToolBar"));
    // The vertical Maximum policy stops the bar from growing beyond its size hint, which leaves
    // the remaining height to the text view.
    logsToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    logsToolBar->setIconSize(QSize(16, 16));
    logsToolBar->setFloatable(false);
    logsToolBar->addAction(actionClear);
    logsToolBar->addSeparator();
    logsToolBar->addAction(actionErrors);
    verticalLayout->addWidget(logsToolBar);
    logsTextEdit = new QTextEdit(this);
    logsTextEdit->setObjectName(QStringLiteral("logsTextEdit"));
    logsTextEdit->setReadOnly(true);
    logsTextEdit->setMouseTracking(true);
    logsTextEdit->setAcceptDrops(false);
    verticalLayout->addWidget(logsTextEdit);
    // Finds on_actionClear_triggered through the object name "actionClear"; renaming either one
    // breaks the link.
    QMetaObject::connectSlotsByName(this);
}

// The text view owns the document, so the pointer must not be used after this window is gone.
QTextDocument* LogsWindow::document() const { return logsTextEdit->document(); }

// QTextEdit empties its document in place, so pointers handed out by document() stay valid.
void LogsWindow::on_actionClear_triggered() { logsTextEdit->clear(); }
