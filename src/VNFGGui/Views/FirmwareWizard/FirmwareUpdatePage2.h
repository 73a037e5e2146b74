// Wizard page: writes the firmware on a worker thread as soon as it is
// entered, with a writing and a validating progress bar, and shows the
// result ("Update completed." or "Update failed." with its reason). It is
// complete, and leads on, only when the update has ended. A failed update
// ends the wizard here: nothing new waits for a power cycle, so the page
// closes the wizard instead of leading to the power-down notice.
#ifndef VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE2_H
#define VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE2_H

#include <QWizardPage>

class QLabel;
class QProgressBar;

class FirmwareUpdatePage2 : public QWizardPage {
    Q_OBJECT

public:
    explicit FirmwareUpdatePage2(QWidget* parent = nullptr);

    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;

public slots:
    void handleResults(bool result);
    void setUpdateProgress(int phase, int progress);
    void setFailureReason(const QString& reason);
    void on_pushButtonStart_clicked();
    void on_pushButton_clicked();

private:
    void StartUpdate();
    void LeaveNoWayBackOrOut();

    QProgressBar* m_pWriting;
    QProgressBar* m_pValidating;
    QLabel* m_pWarning;
    QLabel* m_pResult;
    QString m_failureReason;
    bool m_complete = true;
    bool m_failed = false;
};

#endif
