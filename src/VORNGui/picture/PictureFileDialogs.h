// The file dialogs and the warning box of a picture window, replaceable so
// that tests choose files without a dialog. The defaults are Qt's static
// dialogs (QFileDialog::getSaveFileName, getOpenFileName,
// QMessageBox::warning with the Ok button).
#ifndef VORNGUI_PICTURE_PICTUREFILEDIALOGS_H
#define VORNGUI_PICTURE_PICTUREFILEDIALOGS_H

#include <QFileDialog>
#include <QString>

#include <functional>

struct PictureFileDialogs {
    // (parent, caption, filter, selected filter out, options) -> the chosen
    // file, null when cancelled.
    using FileName =
        std::function<QString(QWidget*, const QString&, const QString&, QString*, QFileDialog::Options)>;
    using Warning = std::function<void(const QString& title, const QString& text)>;

    static FileName& saveFileName();
    static FileName& openFileName();
    static Warning& warning();
};

#endif
