/*
 * Wraps a check box in a widget as large as the cell. The box holds the only copy of the checked
 * state, while the widget keeps just the caption flag, and the box's toggled signal comes out
 * again as the widget's own.
 */
#include "QtBoolEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "QtStyledWidgetPaint.h"

QtBoolEdit::QtBoolEdit(QWidget* parent) : QWidget(parent), m_checkBox(new QCheckBox(this)) {
    QHBoxLayout* lt = new QHBoxLayout;
    if (QApplication::layoutDirection() == Qt::LeftToRight)
        lt->setContentsMargins(4, 0, 0, 0);
    else
        lt->setContentsMargins(0, 0, 4, 0);
    lt->addWidget(m_checkBox);
    setLayout(lt);
    connect(m_checkBox, &QCheckBox::toggled, this, &QtBoolEdit::toggled);
    // Focus given to the cell lands on the box, so the keyboard reaches it.
    setFocusProxy(m_checkBox);
    m_checkBox->setText(tr("True"));
}

void QtBoolEdit::setTextVisible(bool textVisible) {
    if (m_textVisible == textVisible) return;
    m_textVisible = textVisible;
    if (m_textVisible)
        m_checkBox->setText(isChecked() ? tr("True") : tr("False"));
    else
        m_checkBox->setText(QString());
}

Qt::CheckState QtBoolEdit::checkState() const { return m_checkBox->checkState(); }
void QtBoolEdit::setCheckState(Qt::CheckState state) { m_checkBox->setCheckState(state); }
bool QtBoolEdit::isChecked() const { return m_checkBox->isChecked(); }

void QtBoolEdit::setChecked(bool checked) {
    m_checkBox->setChecked(checked);
    if (m_textVisible) m_checkBox->setText(isChecked() ? tr("True") : tr("False"));
}

// Blocking the box also silences the forwarded toggled signal; the previous blocked state is
// returned so that the caller can restore it.
bool QtBoolEdit::blockCheckBoxSignals(bool block) { return m_checkBox->blockSignals(block); }

void QtBoolEdit::mousePressEvent(QMouseEvent* event) {
    // buttons() is the whole set held down, so a left press with another button held goes to the
    // base class.
    if (event->buttons() == Qt::LeftButton) {
        m_checkBox->click();
        event->accept();
    } else {
        QWidget::mousePressEvent(event);
    }
}

void QtBoolEdit::paintEvent(QPaintEvent*) { qtPaintStyledWidget(this); }
