// Wizard page: the running firmware version, the choice of the update file
// (checked against the board before the page is left) and, in the advanced
// GUI, an export of the running firmware.
#ifndef VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE1_H
#define VNFGGUI_VIEWS_FIRMWAREUPDATEPAGE1_H

#include <QWizardPage>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class FirmwareUpdatePage1 : public QWizardPage {
    Q_OBJECT

public:
    explicit FirmwareUpdatePage1(QWidget* parent = nullptr);

    bool validatePage() override;
    bool isComplete() const override;

    // The file dialogs (parent, caption, filter, options) → chosen path or
    // empty; replaceable so that tests can answer them.
    static std::function<QString(QWidget*, const QString&, const QString&, int)> openFileDialog;
    static std::function<QString(QWidget*, const QString&, const QString&, int)> saveFileDialog;

private slots:
    void on_pushButtonBrowse_clicked();
    void on_pushButtonExport_clicked();

private:
    QLabel* m_pCurrentVersion;
    QLabel* m_pNewVersionCaption;
    QLabel* m_pNewVersion;
    QLineEdit* m_pPath;
    QPushButton* m_pExport;
};

#endif
