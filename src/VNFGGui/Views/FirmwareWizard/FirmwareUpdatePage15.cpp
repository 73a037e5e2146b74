/*
 * Shows the old and the new version from the wizard fields as a last confirmation before the
 * firmware is written. The labels are created empty and filled at entry.
 */
#include "FirmwareUpdatePage15.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FirmwareUpdatePage15::FirmwareUpdatePage15(QWidget* parent) : QWizardPage(parent) {
    setWindowTitle(QStringLiteral("WizardPage"));
    auto* layout = new QVBoxLayout(this);
    auto* oldRow = new QHBoxLayout();
    oldRow->addWidget(new QLabel(QStringLiteral("Your current firmware version:"), this));
    m_pOldVersion = new QLabel(this);
    m_pOldVersion->setObjectName(QStringLiteral("labelOldVersionValue"));
    oldRow->addWidget(m_pOldVersion);
    layout->addLayout(oldRow);
    layout->addStretch();
    auto* newRow = new QHBoxLayout();
    newRow->addWidget(
        new QLabel(QStringLiteral("New firmware version:\n\nClick \"Next\" if you want to start firmware update"), this));
    m_pNewVersion = new QLabel(this);
    m_pNewVersion->setObjectName(QStringLiteral("labelNewVersionValue"));
    newRow->addWidget(m_pNewVersion);
    layout->addLayout(newRow);
    // QWizard does not let the user go back past a commit page, and it shows the Commit button
    // here in place of Next, hence the label below.
    setCommitPage(true);
    setButtonText(QWizard::CommitButton, QStringLiteral("Next >"));
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
}

// Runs when the page is entered going forward, after the first page's validatePage has set the
// fields; in the constructor they would not be available yet.
void FirmwareUpdatePage15::initializePage() {
    m_pOldVersion->setText(field(QStringLiteral("FirmwareOldVesrion")).toString());
    m_pNewVersion->setText(field(QStringLiteral("FirmwareNewVesrion")).toString());
}
