// Last wizard page: new firmware becomes active only after a power cycle;
// Finish ("I will power down PC later") is enabled only while the user has
// ticked that they understood.
#ifndef VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE3_H
#define VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE3_H

#include <QWizardPage>

class QCheckBox;

class FirmwareUpdatePage3 : public QWizardPage {
    Q_OBJECT

public:
    explicit FirmwareUpdatePage3(QWidget* parent = nullptr);

    void initializePage() override;
    bool isComplete() const override;

public slots:
    void on_checkBoxIhaveread_toggled(bool checked);

private:
    QCheckBox* m_pRead;
    bool m_complete = false;
};

#endif
