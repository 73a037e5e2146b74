/*
 * Turns colors, fonts, brushes and byte arrays into the short texts and 16 x 16 pictures that
 * stand for them. The pixmap functions paint into an image and convert it, and the icon functions
 * wrap those pixmaps. No state is kept between calls.
 */
#include "QtPropertyBrowserUtils.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "VORNGui.h"

QString QtPropertyBrowserUtils::colorValueText(const QColor& c) {
    return QCoreApplication::translate("QtPropertyBrowserUtils", "[%1, %2, %3] (%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

QString QtPropertyBrowserUtils::fontValueText(const QFont& f) {
    return QCoreApplication::translate("QtPropertyBrowserUtils", "[%1, %2]").arg(f.family()).arg(f.pointSize());
}

QPixmap QtPropertyBrowserUtils::brushValuePixmap(const QBrush& b) {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; zero makes it fully transparent.
    img.fill(0);
    QPainter painter(&img);
    // Source mode copies the brush's alpha into the image instead of blending it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, img.width(), img.height(), b);
    QColor color = b.color();
    // A translucent color also gets an opaque square in the middle, 8 x 8 at (4, 4), so its hue
    // stays readable.
    if (color.alpha() != 255) {
        QBrush opaqueBrush = b;
        color.setAlpha(255);
        opaqueBrush.setColor(color);
        painter.fillRect(img.width() / 4, img.height() / 4, img.width() / 2, img.height() / 2, opaqueBrush);
    }
    // Painting must end before the image is converted.
    painter.end();
    return QPixmap::fromImage(img);
}

QIcon QtPropertyBrowserUtils::brushValueIcon(const QBrush& b) { return QIcon(brushValuePixmap(b)); }

QPixmap QtPropertyBrowserUtils::fontValuePixmap(const QFont& font) {
    QFont f = font;
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Replaces the font's own size, so a 72-point font still fits the picture.
    f.setPointSize(13);
    p.setFont(f);
    QTextOption t;
    t.setAlignment(Qt::AlignCenter);
    p.drawText(QRect(0, 0, 16, 16), QString(QLatin1Char('A')), t);
    p.end();
    return QPixmap::fromImage(img);
}

QIcon QtPropertyBrowserUtils::fontValueIcon(const QFont& f) { return QIcon(fontValuePixmap(f)); }

QString QtPropertyBrowserUtils::byteArrayValueText(const QByteArray& bytes) { return VORNGui::byteArrayAsText(bytes); }
