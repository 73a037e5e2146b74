#include "OptionsDialog.h"

#include <QMouseEvent>

#include "FGStatus.h"
#include "PoCXPDeactivationConfirmation.h"
#include "SystemMessage.h"
#include "VNFGLibService.h"
#include "VNLogger.h"
#include "ui_OptionsDialog.h"

static VNPocoLogger* optionsDialogLogger = InitLogger(nullptr, "OptionsDialog", VNLOG_LEVEL_INHERIT);

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::OptionsDialog) {
    ui->setupUi(this);
    // Showing the service's value is no change of it.
    const bool wasBlocked = ui->checkBoxAutoPoCXP->blockSignals(true);
    bool autoStart = false;
    if (VNFG_ServiceDoesPoCXPMonitorAutoStart(&autoStart) == FGSTATUS_OK) {
        ui->checkBoxAutoPoCXP->setChecked(autoStart);
    } else {
        SystemMessageInstance(optionsDialogLogger, "OptionsDialog", Poco::Message::PRIO_ERROR).stream
            << "Failed to retrieve automatic PoCXP setting from Service";
        ui->checkBoxAutoPoCXP->setEnabled(false);
    }
    ui->checkBoxAutoPoCXP->installEventFilter(this);
    ui->checkBoxAutoPoCXP->blockSignals(wasBlocked);
}

OptionsDialog::~OptionsDialog() {
    delete ui;
}

void OptionsDialog::on_checkBoxAutoPoCXP_stateChanged(int state) {
    if (VNFG_ServiceSetPoCXPMonitorAutoStart(state != Qt::Unchecked) != FGSTATUS_OK)
        SystemMessageInstance(optionsDialogLogger, "on_checkBoxAutoPoCXP_stateChanged", Poco::Message::PRIO_ERROR)
                .stream
            << "Failed to apply automatic PoCXP setting for Service";
}

bool OptionsDialog::eventFilter(QObject* object, QEvent* event) {
    if (object == ui->checkBoxAutoPoCXP && ui->checkBoxAutoPoCXP->isChecked() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The release is consumed either way: handed on after Yes, it would
        // be the click that toggles the box straight back on. The press it
        // ends is let go of, so that no later release completes it.
        const bool proceed = ConfirmPoCXPDeactivation(this);
        ui->checkBoxAutoPoCXP->setDown(false);
        if (proceed) ui->checkBoxAutoPoCXP->setChecked(false);
        return true;
    }
    return QDialog::eventFilter(object, event);
}
