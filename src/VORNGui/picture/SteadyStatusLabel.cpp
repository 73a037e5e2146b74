#include "SteadyStatusLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The text with every digit as '0': texts of one shape are equally wide in a
// font whose digits are.
QString steadyStatusLabelShape(const QString& text) {
    QString shape = text;
    for (QChar& c : shape)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = QLatin1Char('0');
    return shape;
}

}  // namespace

SteadyStatusLabel::SteadyStatusLabel(const QString& text, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(text, this)) {
    setSizePolicy(m_label->sizePolicy());
    // Filling its own background (the window colour the status bar shows
    // anyway) makes the label opaque: a new text repaints the label without
    // the status bar, window and sub-window behind it.
    m_label->setAutoFillBackground(true);
    m_label->installEventFilter(this);
    fit(true);
}

void SteadyStatusLabel::showText(const QString& text) {
    if (text == m_label->text()) return;
    m_label->setText(text);  // a fixed size, no layout of its own: a repaint of the label
    if (m_equalDigits && m_fittingShapes.contains(steadyStatusLabelShape(text))) return;
    fit(false);
}

bool SteadyStatusLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) fit(true);
    return QWidget::eventFilter(watched, event);
}

void SteadyStatusLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The label takes the field's place whole, and with minimum and maximum
    // sizes alike its text changes ask no layout to run.
    m_label->setFixedSize(event->size());
}

void SteadyStatusLabel::fit(bool anew) {
    if (anew) {
        const QFontMetrics metrics = m_label->fontMetrics();
        const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
        m_equalDigits = true;
        for (char digit = '1'; digit <= '9'; ++digit)
            m_equalDigits = m_equalDigits && metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
        m_fittingShapes.clear();
    }
    const QSize hint = m_label->sizeHint();
    const QSize size(anew ? hint.width() : std::max(hint.width(), m_hint.width()), hint.height());
    if (size != m_hint) {
        m_hint = size;
        updateGeometry();  // the one layout when the text got wider
    }
    // The width only grows, so a shape that fits now fits until the font
    // changes. A few dozen shapes at most are kept.
    if (!m_equalDigits) return;
    if (m_fittingShapes.size() >= kKeptShapes) m_fittingShapes.clear();
    m_fittingShapes.insert(steadyStatusLabelShape(m_label->text()));
}
