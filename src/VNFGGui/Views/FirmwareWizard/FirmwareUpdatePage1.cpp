/*
 * Builds the page that shows the running firmware version and takes the path of an update file,
 * then decides whether the wizard may move on. The path comes from the file dialog or is typed in,
 * and both end up in the same line edit. When Next is pressed, validatePage has the grabber model
 * check that file and publishes the path and both versions as wizard fields. The later pages read
 * only those fields, so their names are the contract between the pages.
 */
#include "FirmwareUpdatePage1.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "FirmwareUpdateWizard.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "SystemMessage.h"
#include "VNLogger.h"

static VNPocoLogger* firmwarePage1Logger = InitLogger(nullptr, "FirmwareUpdatePage1", VNLOG_LEVEL_INHERIT);

// The empty QString leaves the start folder to Qt. Options travel as a plain int so that a
// replacement needs no QFileDialog types, and are turned back into flags here.
std::function<QString(QWidget*, const QString&, const QString&, int)> FirmwareUpdatePage1::openFileDialog =
    [](QWidget* parent, const QString& caption, const QString& filter, int options) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter, nullptr,
                                            QFileDialog::Options(options));
    };
std::function<QString(QWidget*, const QString&, const QString&, int)> FirmwareUpdatePage1::saveFileDialog =
    [](QWidget* parent, const QString& caption, const QString& filter, int options) {
        return QFileDialog::getSaveFileName(parent, caption, QString(), filter, nullptr,
                                            QFileDialog::Options(options));
    };

FirmwareUpdatePage1::FirmwareUpdatePage1(QWidget* parent) : QWizardPage(parent) {
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QVBoxLayout(this);
    auto* currentRow = new QHBoxLayout();
    auto* currentCaption = new QLabel(QStringLiteral("Your current firmware version:"), this);
    currentCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pCurrentVersion = new QLabel(this);
    m_pCurrentVersion->setObjectName(QStringLiteral("labelCurrentVersion"));
    m_pCurrentVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_pExport = new QPushButton(QStringLiteral("Export..."), this);
    m_pExport->setObjectName(QStringLiteral("pushButtonExport"));
    QFont bold = m_pExport->font();
    bold.setBold(true);
    m_pExport->setFont(bold);
    // The colour is set for each group separately, because one red for all groups would make a
    // disabled button look active.
    QPalette palette = m_pExport->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(255, 0, 0));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(190, 190, 190));
    m_pExport->setPalette(palette);
    currentRow->addWidget(currentCaption);
    currentRow->addWidget(m_pCurrentVersion);
    currentRow->addWidget(m_pExport);
    layout->addLayout(currentRow);
    layout->addWidget(
        new QLabel(QStringLiteral("\nPlease select a file with a new firmware and click \"Next\":"), this));
    auto* pathRow = new QHBoxLayout();
    m_pPath = new QLineEdit(this);
    m_pPath->setObjectName(QStringLiteral("lineEditFilePath"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("pushButtonBrowse"));
    // The path takes the width the page gives it; paths are long.
    pathRow->addWidget(m_pPath, 1);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);
    auto* newRow = new QHBoxLayout();
    m_pNewVersionCaption =
        new QLabel(QStringLiteral("New firmware version:\n\nClick \"Next\" if you want to install this firmware"), this);
    m_pNewVersionCaption->setObjectName(QStringLiteral("labelNewVersionCaption"));
    m_pNewVersionCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pNewVersion = new QLabel(this);
    m_pNewVersion->setObjectName(QStringLiteral("labelNewVersion"));
    m_pNewVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    newRow->addWidget(m_pNewVersionCaption);
    newRow->addWidget(m_pNewVersion);
    layout->addLayout(newRow);
    // Connects the on_<object name>_<signal> slots by matching child object names, so it must come
    // after the children are created and named. Renaming pushButtonBrowse or pushButtonExport
    // without its slot leaves that button dead.
    QMetaObject::connectSlotsByName(this);
    setWindowFlags((windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);

    // The setting is read once, while the page is built; without it the default false keeps the
    // export button hidden.
    m_pExport->setVisible(InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), false));
    m_pNewVersionCaption->hide();
    uint16_t minor = 0, major = 0;
    uint32_t third = 0, buildTime = 0;
    // Without a model, or when the version cannot be read, the label stays empty, and so does the
    // old version handed to the next page.
    if (FirmwareGrabberModel() != nullptr && FirmwareGrabberModel()->GetCurentFirmware(minor, major, third, buildTime))
        m_pCurrentVersion->setText(FirmwareVersionText(minor, major, third, buildTime));
    // The property is named because QWizard has no default property for a QLabel. No name ends in
    // an asterisk, so no field is mandatory and an empty path does not disable Next. The spelling
    // "Vesrion" must stay the same wherever a page reads or writes these fields.
    registerField(QStringLiteral("FirmwareFilePath"), m_pPath, "text");
    registerField(QStringLiteral("FirmwareNewVesrion"), m_pNewVersion, "text");
    registerField(QStringLiteral("FirmwareOldVesrion"), m_pCurrentVersion, "text");
}

// Returned as an int so that it can be combined with other dialog options; the setting is looked
// up again for each dialog.
static int firmwareDialogOptions() {
    return InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false)
               ? int(QFileDialog::DontUseNativeDialog)
               : 0;
}

void FirmwareUpdatePage1::on_pushButtonBrowse_clicked() {
    const QString path = openFileDialog(this, QStringLiteral("Select firmware update file"),
                                        QStringLiteral("Firmware (*.bin)"),
                                        int(QFileDialog::DontConfirmOverwrite) | firmwareDialogOptions());
    // A cancelled dialog returns an empty path, and the path chosen earlier stays in place.
    if (path.isEmpty()) return;
    m_pPath->setText(path);
    emit completeChanged();
}

void FirmwareUpdatePage1::on_pushButtonExport_clicked() {
    const QString path = saveFileDialog(this, QStringLiteral("Export current firmware"),
                                        QStringLiteral("Firmware (*.bin)"), firmwareDialogOptions());
    // The model is asked for only after the dialog; a cancelled choice ends here as well.
    if (path.isEmpty() || FirmwareGrabberModel() == nullptr) return;
    FirmwareGrabberModel()->ExportFirmware(path, nullptr, this);
}

// QWizard calls this when the user presses Next, and false keeps the page open. The path is read
// from the line edit, so a typed path gets the same check as a browsed one.
bool FirmwareUpdatePage1::validatePage() {
    uint16_t minor = 0, major = 0;
    uint32_t third = 0, buildTime = 0;
    const QString path = m_pPath->text();
    // This text stands when there is no model: the || below then stops before CheckUpdateFile,
    // which otherwise receives the reason to fill in.
    QString reason = QStringLiteral("No device to update");
    if (FirmwareGrabberModel() == nullptr ||
        !FirmwareGrabberModel()->CheckUpdateFile(path, minor, major, third, buildTime, false, &reason)) {
        SystemMessageInstance(firmwarePage1Logger, "validatePage", Poco::Message::PRIO_INFORMATION).stream
            << "Unable to use firmware file: " << reason;
        return false;
    }
    const QString version = FirmwareVersionText(minor, major, third, buildTime);
    // The caption was hidden by the constructor and appears only once a file has passed the check.
    m_pNewVersionCaption->show();
    m_pNewVersion->setText(version);
    setField(QStringLiteral("FirmwareFilePath"), path);
    setField(QStringLiteral("FirmwareOldVesrion"), m_pCurrentVersion->text());
    setField(QStringLiteral("FirmwareNewVesrion"), version);
    return true;
}

// The base class looks at mandatory fields only, and this page registers none, so Next stays
// enabled and an unusable path is turned away in validatePage instead.
bool FirmwareUpdatePage1::isComplete() const {
    return QWizardPage::isComplete();
}
