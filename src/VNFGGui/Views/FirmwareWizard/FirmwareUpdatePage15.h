// Wizard page: the running and the new version side by side; committing it
// starts the update.
#ifndef VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE15_H
#define VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE15_H

#include <QWizardPage>

class QLabel;

class FirmwareUpdatePage15 : public QWizardPage {
    Q_OBJECT

public:
    explicit FirmwareUpdatePage15(QWidget* parent = nullptr);

    void initializePage() override;

private:
    QLabel* m_pOldVersion;
    QLabel* m_pNewVersion;
};

#endif
