/*
 * Shows a colour as swatch and text and lets the user replace it through the colour dialog.
 * setValue refreshes the display silently, while buttonClicked also emits valueChanged, so only a
 * choice made by the user is reported.
 */
#include "QtColorEditWidget.h"

#include <QColorDialog>
#include <QLabel>

#include "QtDialogButtonEdit.h"
#include "QtPropertyBrowserUtils.h"
#include "QtStyledWidgetPaint.h"

QtColorEditWidget::QtColorEditWidget(QWidget* parent)
    : QWidget(parent), m_pixmapLabel(new QLabel), m_label(new QLabel), m_button(new QToolButton) {
    qtDialogButtonEditSetUp(this, {m_pixmapLabel, m_label}, m_button, tr("..."));
    connect(m_button, &QToolButton::clicked, this, &QtColorEditWidget::buttonClicked);
    // Draws the initial invalid colour here, since setValue returns early for a value equal to
    // m_value and would leave the labels blank.
    m_pixmapLabel->setPixmap(QtPropertyBrowserUtils::brushValuePixmap(QBrush(m_value)));
    m_label->setText(QtPropertyBrowserUtils::colorValueText(m_value));
}

void QtColorEditWidget::setValue(const QColor& value) {
    if (m_value == value) return;
    m_value = value;
    m_pixmapLabel->setPixmap(QtPropertyBrowserUtils::brushValuePixmap(QBrush(m_value)));
    m_label->setText(QtPropertyBrowserUtils::colorValueText(m_value));
}

void QtColorEditWidget::buttonClicked() {
    const QColor newColor = QColorDialog::getColor(m_value, this, QString(), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, which leaves the value alone.
    if (newColor.isValid() && newColor.rgba() != m_value.rgba()) {
        // Stored before the signal, so a listener that passes the same colour back to setValue
        // stops at the equality test.
        setValue(newColor);
        emit valueChanged(m_value);
    }
}

bool QtColorEditWidget::eventFilter(QObject* obj, QEvent* ev) {
    return qtDialogButtonLeavesKey(m_button, obj, ev) || QWidget::eventFilter(obj, ev);
}

void QtColorEditWidget::paintEvent(QPaintEvent*) { qtPaintStyledWidget(this); }
