// Small support functions of the widget library.
#ifndef VORNGUI_VORNGUI_H
#define VORNGUI_VORNGUI_H

#include <QByteArray>
#include <QString>

class VORNGui {
public:
    // Every byte as two upper-case hexadecimal digits followed by one blank:
    // n bytes give 3n characters, no bytes the empty text.
    static QString byteArrayAsText(const QByteArray& bytes);
};

#endif
