/*
 * Builds a small log pane in code: a tool bar stacked without gaps above a read-only plain-text
 * view. The constructor does all the work, and its order matters: actions and widgets get their
 * parents and object names first, and Qt then wires the slots by those names in the last step.
 * Every child belongs to the widget, so nothing needs explicit deletion.
 */
#include "LogsViewer.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The object name is what ties an action to its slot, so it must match the middle part of
// on_<name>_<signal>. The parent owns the action and makes it findable for that search.
QAction* logsViewerAction(QWidget* parent, const char* name, const char* text, bool checkable) {
    auto* action = new QAction(QLatin1String(text), parent);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

}  // namespace

LogsViewer::LogsViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogsViewer"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    auto* actionClear = new QAction(QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Clear-Messages.png")),
                                    QStringLiteral("Clear"), this);
    actionClear->setObjectName(QStringLiteral("actionClear"));
    QAction* actionErrors = logsViewerAction(this, "actionErrors", "E", true);
    QAction* actionTraces = logsViewerAction(this, "actionTraces", "T", true);
    QAction* actionDebugs = logsViewerAction(this, "actionDebugs", "D", true);
    QAction* actionInfos = logsViewerAction(this, "actionInfos", "I", true);
    QAction* actionWarnings = logsViewerAction(this, "actionWarnings", "W", false);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    logsToolBar = new QToolBar(this);
    logsToolBar->setObjectName(QStringLiteral("logsToolBar"));
    logsToolBar->addAction(actionClear);
    logsToolBar->addSeparator();
    // This list sets the order on the bar, T D I W E, independent of the order of creation above.
    for (QAction* action : {actionTraces, actionDebugs, actionInfos, actionWarnings, actionErrors})
        logsToolBar->addAction(action);
    verticalLayout->addWidget(logsToolBar);
    logsTextEdit = new QPlainTextEdit(this);
    logsTextEdit->setObjectName(QStringLiteral("logsTextEdit"));
    logsTextEdit->setReadOnly(true);
    verticalLayout->addWidget(logsTextEdit);
    // Must stay last: it searches the children that exist now, and a child added or renamed later
    // would not be connected.
    QMetaObject::connectSlotsByName(this);
}

void LogsViewer::on_actionClear_triggered() {}
void LogsViewer::on_actionTraces_toggled(bool) {}
void LogsViewer::on_actionDebugs_toggled(bool) {}
void LogsViewer::on_actionInfos_toggled(bool) {}
void LogsViewer::on_actionWarnings_toggled(bool) {}
void LogsViewer::on_actionErrors_toggled(bool) {}
