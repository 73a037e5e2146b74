/*
 * Shows a font as a sample and a text and lets the user change it in the font dialog. setValue is
 * the silent way in, for the owner of the widget; buttonClicked is the way a user's choice gets
 * out, as it applies the choice through setValue and then emits valueChanged. Cancelling, or
 * accepting an equal font, changes and emits nothing.
 */
#include "QtFontEditWidget.h"

#include <QFontDialog>
#include <QLabel>

#include "QtDialogButtonEdit.h"
#include "QtPropertyBrowserUtils.h"
#include "QtStyledWidgetPaint.h"

QtFontEditWidget::QtFontEditWidget(QWidget* parent)
    : QWidget(parent), m_pixmapLabel(new QLabel), m_label(new QLabel), m_button(new QToolButton) {
    qtDialogButtonEditSetUp(this, {m_pixmapLabel, m_label}, m_button, tr("..."));
    connect(m_button, &QToolButton::clicked, this, &QtFontEditWidget::buttonClicked);
    // The labels are filled here directly because setValue returns early for a font equal to
    // m_value and would leave them blank for the default font.
    m_pixmapLabel->setPixmap(QtPropertyBrowserUtils::fontValuePixmap(m_value));
    m_label->setText(QtPropertyBrowserUtils::fontValueText(m_value));
}

void QtFontEditWidget::setValue(const QFont& value) {
    if (m_value == value) return;
    m_value = value;
    m_pixmapLabel->setPixmap(QtPropertyBrowserUtils::fontValuePixmap(m_value));
    m_label->setText(QtPropertyBrowserUtils::fontValueText(m_value));
}

void QtFontEditWidget::buttonClicked() {
    bool ok = false;
    const QFont newFont = QFontDialog::getFont(&ok, m_value, this, tr("Select Font"));
    if (ok && newFont != m_value) {
        // Only the attributes the dialog offers change; kerning and the
        // others stay.
        QFont f = m_value;
        // A QFont setter marks its attribute as explicitly set even when the value is the same, so
        // each one is called only for a real difference.
        if (newFont.family() != f.family()) f.setFamily(newFont.family());
        if (newFont.pointSize() != f.pointSize()) f.setPointSize(newFont.pointSize());
        if (newFont.bold() != f.bold()) f.setBold(newFont.bold());
        if (newFont.italic() != f.italic()) f.setItalic(newFont.italic());
        if (newFont.underline() != f.underline()) f.setUnderline(newFont.underline());
        if (newFont.strikeOut() != f.strikeOut()) f.setStrikeOut(newFont.strikeOut());
        setValue(f);
        // Emitted after setValue, so that the widget already shows the font when a receiver
        // answers with setValue; that call then finds an equal font and returns.
        emit valueChanged(m_value);
    }
}

bool QtFontEditWidget::eventFilter(QObject* obj, QEvent* ev) {
    // If the helper returns true, the event stops here and does not reach obj; otherwise the base
    // class decides.
    return qtDialogButtonLeavesKey(m_button, obj, ev) || QWidget::eventFilter(obj, ev);
}

void QtFontEditWidget::paintEvent(QPaintEvent*) { qtPaintStyledWidget(this); }
