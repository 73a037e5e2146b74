// The about box: release, version and build texts with the logo.
#ifndef VNFGGUI_VIEWS_ABOUTDIALOG_H
#define VNFGGUI_VIEWS_ABOUTDIALOG_H

#include <QDialog>

class QLabel;

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The text of labelText for the given mode.
    static QString AboutText(bool serviceControl);

private slots:
    void on_pushButtonOk_clicked();
};

#endif
