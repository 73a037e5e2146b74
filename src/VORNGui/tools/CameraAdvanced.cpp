/*
 * Builds the dialog that stacks a tab widget with the three device tools above a Close button. The
 * constructor gives the pages no transport, so the dialog's creator has to set it through the
 * accessors before the tools can reach a device.
 */
#include "CameraAdvanced.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AddressRangesForm.h"
#include "DeviceRegisters.h"
#include "I2CForm.h"

CameraAdvanced::CameraAdvanced(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CameraAdvanced"));
    resize(910, 467);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    // The pages start without a parent; addTab below hands them to the tab widget, so they are
    // destroyed with the dialog.
    m_registers = new DeviceRegisters;
    m_registers->setObjectName(QStringLiteral("tabDeviceRegisters"));
    m_ranges = new AddressRangesForm;
    m_ranges->setObjectName(QStringLiteral("tabAddressRanges"));
    m_i2c = new I2CForm;
    m_i2c->setObjectName(QStringLiteral("tabI2C"));
    m_tabs->addTab(m_registers, QStringLiteral("Registers"));
    m_tabs->addTab(m_ranges, QStringLiteral("Address Ranges"));
    m_tabs->addTab(m_i2c, QStringLiteral("I2C"));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Close has the reject role, so the button ends the dialog here.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CameraAdvanced::~CameraAdvanced() = default;
