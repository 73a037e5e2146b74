/*
 * Fills a popup with check boxes that stand for actions. Both popup classes share the two helpers
 * here and differ in where they place themselves: each hands its own createCheckboxForAction to
 * optionsPopupSetUp, which calls it once per action.
 */
#include "VORNOptionsPopup.h"

#include <QAction>
#include <QCheckBox>
#include <QVBoxLayout>

namespace {

// A check box mirroring the action; clicking it sets the action's state.
QCheckBox* optionsPopupCheckBox(QWidget* popup, const QAction* action) {
    auto* box = new QCheckBox(action->text(), popup);
    box->setToolTip(action->toolTip());
    box->setChecked(action->isChecked());
    box->setEnabled(action->isEnabled());
    box->installEventFilter(popup);
    QAction* target = const_cast<QAction*>(action);
    // clicked reports the user's clicks only. The action is the context object, so the connection
    // ends with it; a later change of the action does not reach the box.
    QObject::connect(box, &QCheckBox::clicked, target, [target](bool checked) { target->setChecked(checked); });
    popup->layout()->addWidget(box);
    return box;
}

void optionsPopupSetUp(QWidget* popup, const QVector<QAction*>& actions,
                       const std::function<QCheckBox*(const QAction*)>& create) {
    popup->setWindowFlags(Qt::Popup);
    // Closing deletes the popup, so it must be created with new and not be used afterwards.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The layout has to exist before the loop, as optionsPopupCheckBox adds its box to
    // popup->layout().
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    QCheckBox* first = nullptr;
    for (const QAction* action : actions) {
        QCheckBox* box = create(action);
        if (!first) first = box;
    }
    if (first) first->setFocus();
}

}  // namespace

VORNOptionsPopup::VORNOptionsPopup(QWidget* parent, const QVector<QAction*>& actions) : QWidget(parent) {
    optionsPopupSetUp(this, actions, [this](const QAction* a) { return createCheckboxForAction(a); });
    // A hinted height of 60 puts the top edge 60 above the parent's, so the popup ends where the
    // parent begins.
    if (parent) move(parent->mapToGlobal(QPoint(0, -sizeHint().height())));
}

QCheckBox* VORNOptionsPopup::createCheckboxForAction(const QAction* action) {
    return optionsPopupCheckBox(this, action);
}

VORNBookmarksPopup::VORNBookmarksPopup(QWidget* parent, const QVector<QAction*>& actions) : QWidget(parent) {
    optionsPopupSetUp(this, actions, [this](const QAction* a) { return createCheckboxForAction(a); });
    if (parent) move(parent->mapToGlobal(QPoint(sizeHint().width(), sizeHint().height())));
}

QCheckBox* VORNBookmarksPopup::createCheckboxForAction(const QAction* action) {
    return optionsPopupCheckBox(this, action);
}
