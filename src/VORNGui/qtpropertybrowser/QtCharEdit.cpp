/*
 * Uses a line edit as the display while the widget handles key presses itself. A key press goes
 * through handleKeyEvent(), which stores the character, updates the text and emits valueChanged;
 * the context menu leads to slotClearChar(). Focus and key-release events are passed on to the
 * line edit.
 */
#include "QtCharEdit.h"

#include "QtKeyCaptureEdit.h"
#include "QtStyledWidgetPaint.h"

QtCharEdit::QtCharEdit(QWidget* parent) : QWidget(parent), m_lineEdit(new QLineEdit(this)) {
    qtKeyCaptureSetUp(this, m_lineEdit);
}

bool QtCharEdit::eventFilter(QObject* o, QEvent* e) {
    if (o == m_lineEdit && e->type() == QEvent::ContextMenu) {
        qtKeyCaptureContextMenu(this, m_lineEdit, e, tr("Clear Char"), !m_value.isNull(), &QtCharEdit::slotClearChar);
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void QtCharEdit::slotClearChar() {
    if (m_value.isNull()) return;
    // setValue() emits nothing, so the signal is sent separately below.
    setValue(QChar());
    emit valueChanged(m_value);
}

void QtCharEdit::handleKeyEvent(QKeyEvent* e) {
    const int key = e->key();
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_Super_L:
    case Qt::Key_Return: return;
    default: break;
    }
    const QString text = e->text();
    // Exactly one QChar is accepted: a key with no text has count 0, and a character outside the
    // basic plane is a surrogate pair with count 2. A control character passes this test but fails
    // isPrint().
    if (text.count() != 1) return;
    const QChar c = text.at(0);
    if (!c.isPrint()) return;
    if (m_value == c) return;
    m_value = c;
    const QString str = m_value.isNull() ? QString() : QString(m_value);
    m_lineEdit->setText(str);
    e->accept();
    emit valueChanged(m_value);
}

void QtCharEdit::setValue(const QChar& value) {
    if (value == m_value) return;
    m_value = value;
    m_lineEdit->setText(value.isNull() ? QString() : QString(value));
}

void QtCharEdit::focusInEvent(QFocusEvent* e) {
    m_lineEdit->event(e);
    m_lineEdit->selectAll();
    QWidget::focusInEvent(e);
}

void QtCharEdit::focusOutEvent(QFocusEvent* e) {
    m_lineEdit->event(e);
    QWidget::focusOutEvent(e);
}

// Accepts the event even when the key was rejected, so it doesn't travel on to the parent widget.
void QtCharEdit::keyPressEvent(QKeyEvent* e) {
    handleKeyEvent(e);
    e->accept();
}

void QtCharEdit::keyReleaseEvent(QKeyEvent* e) { m_lineEdit->event(e); }

void QtCharEdit::paintEvent(QPaintEvent*) { qtPaintStyledWidget(this); }

bool QtCharEdit::event(QEvent* e) { return qtKeyCaptureKeeps(e) || QWidget::event(e); }
