// The common part of the in-cell editors that show a value and open a dialog
// from a narrow "..." button (colour, font, bytes): the value's widgets, a
// stretch and the button in a row, the button taking the focus; Escape,
// Enter and Return on the button are left to the cell.
#ifndef VORNGUI_QTDIALOGBUTTONEDIT_H
#define VORNGUI_QTDIALOGBUTTONEDIT_H

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include <initializer_list>

// Lays out the value's widgets and the button (text `buttonText`, its events
// filtered by the editor).
inline void qtDialogButtonEditSetUp(QWidget* editor, std::initializer_list<QWidget*> valueWidgets, QToolButton* button,
                                    const QString& buttonText) {
    QHBoxLayout* lt = new QHBoxLayout(editor);
    if (QApplication::layoutDirection() == Qt::LeftToRight)
        lt->setContentsMargins(4, 0, 0, 0);
    else
        lt->setContentsMargins(0, 0, 4, 0);
    lt->setSpacing(0);
    for (QWidget* w : valueWidgets) lt->addWidget(w);
    lt->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    button->setFixedWidth(20);
    editor->setFocusProxy(button);
    editor->setFocusPolicy(button->focusPolicy());
    button->setText(buttonText);
    button->installEventFilter(editor);
    lt->addWidget(button);
}

// True (the event ignored) for the keys on the button that the cell handles.
inline bool qtDialogButtonLeavesKey(const QObject* button, QObject* obj, QEvent* ev) {
    if (obj != button || (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease)) return false;
    switch (static_cast<const QKeyEvent*>(ev)->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return: ev->ignore(); return true;
    default: return false;
    }
}

#endif
