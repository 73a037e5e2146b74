/*
 * Asks a yes-or-no question in a modal box and hands the answer back as a bool; it changes no
 * setting itself, so acting on the answer is left to the caller.
 */
#include "PoCXPDeactivationConfirmation.h"

#include <QMessageBox>

bool ConfirmPoCXPDeactivation(QWidget* parent) {
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Disabling automatic PoCXP"),
                         QStringLiteral("Deactivating automatic PoCXP management and switching to manual mode\n"
                                        "may damage device connected.\n\nWould you like to proceed?"),
                         QMessageBox::Yes | QMessageBox::No, parent);
    question.setObjectName(QLatin1String(kPoCXPDeactivationQuestionName));
    question.setDefaultButton(static_cast<QPushButton*>(nullptr));
    // exec() blocks until the box is answered; a result other than Yes counts as a refusal.
    return question.exec() == QMessageBox::Yes;
}
