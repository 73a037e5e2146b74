/*
 * Builds the wizard's pages in the order the user walks through them and guards the ways out. The
 * constructor stores the grabber in a file-wide pointer that FirmwareGrabberModel() hands to the
 * pages, so one wizard at a time is assumed. Closing goes through reject(), which asks the update
 * page whether it is complete; Escape is stopped earlier, in keyPressEvent().
 */
#include "FirmwareUpdateWizard.h"

#include <QKeyEvent>

#include <ctime>

#include "FirmwareUpdatePage1.h"
#include "FirmwareUpdatePage15.h"
#include "FirmwareUpdatePage2.h"
#include "FirmwareUpdatePage3.h"

namespace {

GrabberModel* firmwareGrabberModel = nullptr;

}  // namespace

GrabberModel* FirmwareGrabberModel() {
    return firmwareGrabberModel;
}

// The minor number comes first in the parameters but second in the text: 2, 1, 3 and a build time
// of 0 give "1.2.3". A build time that cannot be converted or formatted is left out the same way.
QString FirmwareVersionText(uint16_t minor, uint16_t major, uint32_t third, uint32_t buildTime) {
    QString built;
    if (buildTime != 0) {
        const time_t seconds = static_cast<time_t>(buildTime);
        struct tm local {};
        char text[64] = {};
        if (localtime_r(&seconds, &local) != nullptr && strftime(text, sizeof text, " (%Y-%m-%d-%H-%M-%S)", &local) > 0)
            built = QString::fromLatin1(text);
    }
    return QStringLiteral("%1.%2.%3%4").arg(major).arg(minor).arg(third).arg(built);
}

FirmwareUpdateWizard::FirmwareUpdateWizard(QWidget* parent, GrabberModel* grabber)
    : QWizard(parent), m_pGrabber(grabber) {
    // Set before the pages are made, so that their constructors can already ask for the grabber.
    firmwareGrabberModel = grabber;
    if (objectName().isEmpty()) setObjectName(QStringLiteral("FirmwareUpdateWizard"));
    resize(400, 300);
    setSizeGripEnabled(false);
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::HelpButtonOnRight);

    auto* page1 = new FirmwareUpdatePage1(this);
    page1->setObjectName(QStringLiteral("wizardPage1"));
    addPage(page1);
    auto* page15 = new FirmwareUpdatePage15(this);
    page15->setObjectName(QStringLiteral("wizardPage15"));
    addPage(page15);
    auto* page2 = new FirmwareUpdatePage2(this);
    m_pUpdatePage = page2;
    page2->setObjectName(QStringLiteral("wizardPage2"));
    addPage(page2);
    auto* page3 = new FirmwareUpdatePage3(this);
    page3->setObjectName(QStringLiteral("wizardPage3"));
    addPage(page3);

    setWindowTitle(QStringLiteral("Fimware update"));
    QMetaObject::connectSlotsByName(this);
    page1->setTitle(QStringLiteral("Select new firmware"));
    page15->setTitle(QStringLiteral("Confirmation"));
    page2->setTitle(QStringLiteral("Updating firmware"));
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
}

void FirmwareUpdateWizard::reject() {
    // The page is incomplete exactly while its update runs: a wizard closed
    // then would leave the worker writing the flash with no one to report to.
    if (currentPage() == m_pUpdatePage && !m_pUpdatePage->isComplete()) return;
    QWizard::reject();
}

void FirmwareUpdateWizard::keyPressEvent(QKeyEvent* event) {
    // QDialog turns Escape into reject(), which would close the wizard on a page where no update
    // runs.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}
