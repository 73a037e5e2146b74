/*
 * Closes the wizard with a notice that has to be acknowledged. Entering the page clears
 * m_complete, and the check box then drives it; QWizard reads it through isComplete to enable or
 * disable Finish.
 */
#include "FirmwareUpdatePage3.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

#include "VNLogger.h"

static VNPocoLogger* firmwarePage3Logger = InitLogger(nullptr, "FirmwareUpdatePage3", VNLOG_LEVEL_INHERIT);

FirmwareUpdatePage3::FirmwareUpdatePage3(QWidget* parent) : QWizardPage(parent) {
    setWindowTitle(QStringLiteral("WizardPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* notice = new QLabel(QStringLiteral("To activate new firmware you need to power down your PC"), this);
    QFont bold = notice->font();
    bold.setBold(true);
    notice->setFont(bold);
    layout->addWidget(notice);
    m_pRead = new QCheckBox(
        QStringLiteral("I understand that new firmware will not be activated until I power down my computer"), this);
    m_pRead->setObjectName(QStringLiteral("checkBoxIhaveread"));
    layout->addWidget(m_pRead);
    // Links the check box to its slot through the object name set above, so the name and the slot
    // must change together.
    QMetaObject::connectSlotsByName(this);
    setButtonText(QWizard::FinishButton, QStringLiteral("I will power down PC later"));
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
}

void FirmwareUpdatePage3::initializePage() {
    wizard()->button(QWizard::CancelButton)->hide();
    wizard()->button(QWizard::BackButton)->hide();
    QCoreApplication::processEvents();
    // Hiding the buttons once does not last, since the wizard shows them again when it lays them
    // out; these options keep both off the last page.
    wizard()->setOption(QWizard::NoCancelButtonOnLastPage, true);
    wizard()->setOption(QWizard::NoBackButtonOnLastPage, true);
    m_complete = false;
    emit completeChanged();
}

void FirmwareUpdatePage3::on_checkBoxIhaveread_toggled(bool checked) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(firmwarePage3Logger, __FUNCTION__, "[%d]: Power-down notice %s", __LINE__,
                                            checked ? "acknowledged" : "not acknowledged");
    // The flag must change before the signal, because QWizard answers completeChanged by calling
    // isComplete.
    m_complete = checked;
    emit completeChanged();
}

bool FirmwareUpdatePage3::isComplete() const {
    return m_complete;
}
