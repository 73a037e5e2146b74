// Texts, pixmaps and icons of values, as the managers show them.
#ifndef VORNGUI_QTPROPERTYBROWSERUTILS_H
#define VORNGUI_QTPROPERTYBROWSERUTILS_H

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Stateless helpers; all are static, so no instance is needed.
class QtPropertyBrowserUtils {
public:
    // Opaque red gives "[255, 0, 0] (255)", with alpha in the parentheses.
    static QString colorValueText(const QColor& c);
    // Family and point size, as in "[Sans, 10]".
    static QString fontValueText(const QFont& f);
    static QPixmap brushValuePixmap(const QBrush& b);
    static QIcon brushValueIcon(const QBrush& b);
    // Draws a sample letter at a fixed size, whatever the size of the font.
    static QPixmap fontValuePixmap(const QFont& f);
    static QIcon fontValueIcon(const QFont& f);
    static QString byteArrayValueText(const QByteArray& bytes);
};

#endif
