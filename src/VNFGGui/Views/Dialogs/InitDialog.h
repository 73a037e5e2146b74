// The start dialog: the user picks the device and then opens a project,
// creates one, opens a recent one or exits.
#ifndef VNFGGUI_VIEWS_INITDIALOG_H
#define VNFGGUI_VIEWS_INITDIALOG_H

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class InitDialog : public QDialog {
    Q_OBJECT

public:
    enum Choice { ChoiceNone = 0, ChoiceOpen = 1, ChoiceNew = 2, ChoiceRecent = 3, ChoiceExit = 4 };

    InitDialog(const QStringList& recentProjects, const QStringList& devices, int deviceIndex,
               QWidget* parent = nullptr);

    QString projectPath;
    int choice = ChoiceNone;
    int deviceIndex = -1;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pushButtonOpenProject_clicked();
    void on_pushButtonNewProject_clicked();
    void on_listWidget_itemDoubleClicked(QListWidgetItem* item);
    void on_pushButtonCloseProgram_clicked();

private:
    void Choose(int chosen);
    // Each device's name, its kind first, elided to `width` pixels.
    void ElideDeviceNames(int width);

    QComboBox* m_devices;
    QListWidget* m_recent;
};

#endif
