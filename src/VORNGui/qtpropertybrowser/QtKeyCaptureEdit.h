// The common part of the editors that capture key presses (a character, a
// shortcut): a read-only line edit filling the editor and showing what was
// captured, whose context menu leads with a clear entry and shows no
// shortcuts of its own; the editor takes shortcuts and key releases itself,
// so they reach no other widget.
#ifndef VORNGUI_QTKEYCAPTUREEDIT_H
#define VORNGUI_QTKEYCAPTUREEDIT_H

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>

// Puts the line edit into the editor, its events filtered by the editor.
inline void qtKeyCaptureSetUp(QWidget* editor, QLineEdit* lineEdit) {
    QHBoxLayout* layout = new QHBoxLayout(editor);
    layout->addWidget(lineEdit);
    layout->setContentsMargins(0, 0, 0, 0);
    lineEdit->installEventFilter(editor);
    lineEdit->setReadOnly(true);
    lineEdit->setFocusProxy(editor);
    editor->setFocusPolicy(lineEdit->focusPolicy());
    editor->setAttribute(Qt::WA_InputMethodEnabled);
}

// The line edit's context menu (event `e`) with the clear entry `clearText`,
// enabled when `canClear` and calling `clear` on the editor.
template <class Editor>
void qtKeyCaptureContextMenu(Editor* editor, QLineEdit* lineEdit, QEvent* e, const QString& clearText, bool canClear,
                             void (Editor::*clear)()) {
    QContextMenuEvent* c = static_cast<QContextMenuEvent*>(e);
    QMenu* menu = lineEdit->createStandardContextMenu();
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        action->setShortcut(QKeySequence());
        QString actionString = action->text();
        const int pos = actionString.lastIndexOf(QLatin1Char('\t'));
        if (pos > 0) actionString.remove(pos, actionString.length() - pos);
        action->setText(actionString);
    }
    QAction* actionBefore = actions.isEmpty() ? nullptr : actions.first();
    QAction* clearAction = new QAction(clearText, menu);
    menu->insertAction(actionBefore, clearAction);
    menu->insertSeparator(actionBefore);
    clearAction->setEnabled(canClear);
    QObject::connect(clearAction, &QAction::triggered, editor, clear);
    menu->exec(c->globalPos());
    delete menu;
    e->accept();
}

// True (and accepted) for the events the editor keeps to itself.
inline bool qtKeyCaptureKeeps(QEvent* e) {
    switch (e->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease: e->accept(); return true;
    default: return false;
    }
}

#endif
