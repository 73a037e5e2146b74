#include "PictureFileDialogs.h"

#include <QMessageBox>

PictureFileDialogs::FileName& PictureFileDialogs::saveFileName() {
    static FileName dialog = [](QWidget* parent, const QString& caption, const QString& filter, QString* selected,
                                QFileDialog::Options options) {
        return QFileDialog::getSaveFileName(parent, caption, QString(), filter, selected, options);
    };
    return dialog;
}

PictureFileDialogs::FileName& PictureFileDialogs::openFileName() {
    static FileName dialog = [](QWidget* parent, const QString& caption, const QString& filter, QString* selected,
                                QFileDialog::Options options) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter, selected, options);
    };
    return dialog;
}

PictureFileDialogs::Warning& PictureFileDialogs::warning() {
    static Warning box = [](const QString& title, const QString& text) {
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    };
    return box;
}
