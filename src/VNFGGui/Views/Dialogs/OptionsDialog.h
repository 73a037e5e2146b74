// The options of the whole installation: whether the hardware service
// starts power over CoaXPress management at system start. The value lives
// in the service; the dialog reads it when it opens and applies it each time
// the check box changes (OK and Cancel only close the dialog). Switching it
// off with the mouse asks first.
#ifndef VNFGGUI_VIEWS_OPTIONSDIALOG_H
#define VNFGGUI_VIEWS_OPTIONSDIALOG_H

#include <QDialog>

namespace Ui {
class OptionsDialog;
}

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);
    ~OptionsDialog() override;

    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    void on_checkBoxAutoPoCXP_stateChanged(int state);

private:
    Ui::OptionsDialog* ui;
};

#endif
