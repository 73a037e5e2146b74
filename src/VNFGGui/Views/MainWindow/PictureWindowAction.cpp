/*
 * Turns the stock triggered(bool) of an action into a triggered(QAction*) that names the sender,
 * through its own parameterless slot.
 */
#include "PictureWindowAction.h"

PictureWindowAction::PictureWindowAction(const QIcon& icon, const QString& text, QObject* parent)
    : QAction(icon, text, parent) {
    // triggered is overloaded here as two signals and a slot, so the casts pick which one each
    // side means.
    connect(this, static_cast<void (QAction::*)(bool)>(&QAction::triggered), this,
            static_cast<void (PictureWindowAction::*)()>(&PictureWindowAction::triggered));
}

void PictureWindowAction::triggered() {
    emit triggered(this);
}
