// The advanced device dialog: the register tool, the address-ranges tool and
// the I2C tool of one device, in three tabs.
#ifndef VORNGUI_CAMERAADVANCED_H
#define VORNGUI_CAMERAADVANCED_H

#include <QDialog>

class AddressRangesForm;
class DeviceRegisters;
class I2CForm;
class QTabWidget;

class CameraAdvanced : public QDialog {
    Q_OBJECT

public:
    explicit CameraAdvanced(const QString& title, QWidget* parent = nullptr);
    ~CameraAdvanced() override;

    DeviceRegisters* deviceRegisters() const { return m_registers; }
    I2CForm* i2cForm() const { return m_i2c; }
    AddressRangesForm* addressRangesForm() const { return m_ranges; }
    QTabWidget* tabWidget() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
    DeviceRegisters* m_registers;
    AddressRangesForm* m_ranges;
    I2CForm* m_i2c;
};

#endif
