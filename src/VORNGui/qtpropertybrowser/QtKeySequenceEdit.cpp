/*
 * Records key presses as a shortcut and shows it in a read-only line edit. keyPressEvent passes
 * each press to handleKeyEvent, which writes it at position m_num, moves on and emits
 * keySequenceChanged. Losing the focus or setting a different sequence puts m_num back to 0, so
 * the next press starts afresh.
 */
#include "QtKeySequenceEdit.h"

#include "QtKeyCaptureEdit.h"
#include "QtStyledWidgetPaint.h"

QtKeySequenceEdit::QtKeySequenceEdit(QWidget* parent) : QWidget(parent), m_lineEdit(new QLineEdit(this)) {
    qtKeyCaptureSetUp(this, m_lineEdit);
}

bool QtKeySequenceEdit::eventFilter(QObject* o, QEvent* e) {
    if (o == m_lineEdit && e->type() == QEvent::ContextMenu) {
        // Returning true afterwards keeps the line edit from opening its standard menu as well.
        qtKeyCaptureContextMenu(this, m_lineEdit, e, tr("Clear Shortcut"), !m_keySequence.isEmpty(), &QtKeySequenceEdit::slotClearShortcut);
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void QtKeySequenceEdit::slotClearShortcut() {
    if (m_keySequence.isEmpty()) return;
    setKeySequence(QKeySequence());
    // setKeySequence is silent, so a clear by the user has to be announced here.
    emit keySequenceChanged(m_keySequence);
}

void QtKeySequenceEdit::handleKeyEvent(QKeyEvent* e) {
    int nextKey = e->key();
    // A modifier pressed alone takes up no position; it is added to the key that follows.
    if (nextKey == Qt::Key_Control || nextKey == Qt::Key_Shift || nextKey == Qt::Key_Meta ||
        nextKey == Qt::Key_Alt || nextKey == Qt::Key_Super_L || nextKey == Qt::Key_AltGr)
        return;

    nextKey |= translateModifiers(e->modifiers(), e->text());
    int k0 = m_keySequence[0];
    int k1 = m_keySequence[1];
    int k2 = m_keySequence[2];
    int k3 = m_keySequence[3];
    // Positions after the one written are zeroed, so a first press discards the old sequence.
    // Ctrl+K then Ctrl+C fills k0, then k1, and leaves m_num at 2.
    switch (m_num) {
    case 0: k0 = nextKey; k1 = 0; k2 = 0; k3 = 0; break;
    case 1: k1 = nextKey; k2 = 0; k3 = 0; break;
    case 2: k2 = nextKey; k3 = 0; break;
    case 3: k3 = nextKey; break;
    default: break;
    }
    ++m_num;
    if (m_num > 3) m_num = 0;
    m_keySequence = QKeySequence(k0, k1, k2, k3);
    m_lineEdit->setText(m_keySequence.toString(QKeySequence::NativeText));
    e->accept();
    emit keySequenceChanged(m_keySequence);
}

void QtKeySequenceEdit::setKeySequence(const QKeySequence& sequence) {
    // This early return keeps a capture going: the value just emitted can come back here through
    // the property, and resetting m_num then would make every press a first one.
    if (sequence == m_keySequence) return;
    m_num = 0;
    m_keySequence = sequence;
    m_lineEdit->setText(m_keySequence.toString(QKeySequence::NativeText));
}

int QtKeySequenceEdit::translateModifiers(Qt::KeyboardModifiers state, const QString& text) const {
    int result = 0;
    // Shift is left out when it is already part of the symbol: on a US layout Shift+1 arrives as
    // "!", which is stored without Shift.
    if ((state & Qt::ShiftModifier) &&
        (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isLetter() || text.at(0).isSpace()))
        result |= Qt::SHIFT;
    if (state & Qt::ControlModifier) result |= Qt::CTRL;
    if (state & Qt::MetaModifier) result |= Qt::META;
    if (state & Qt::AltModifier) result |= Qt::ALT;
    return result;
}

void QtKeySequenceEdit::focusInEvent(QFocusEvent* e) {
    // The editor is the line edit's focus proxy and gets the focus events, so they are passed on
    // by hand.
    m_lineEdit->event(e);
    m_lineEdit->selectAll();
    QWidget::focusInEvent(e);
}

void QtKeySequenceEdit::focusOutEvent(QFocusEvent* e) {
    m_num = 0;
    m_lineEdit->event(e);
    QWidget::focusOutEvent(e);
}

void QtKeySequenceEdit::keyPressEvent(QKeyEvent* e) {
    handleKeyEvent(e);
    // Also covers the modifier keys, for which handleKeyEvent returns before accepting.
    e->accept();
}

void QtKeySequenceEdit::keyReleaseEvent(QKeyEvent* e) { m_lineEdit->event(e); }

void QtKeySequenceEdit::paintEvent(QPaintEvent*) { qtPaintStyledWidget(this); }

// Accepting ShortcutOverride makes Qt deliver the combination as a key press, to be recorded,
// instead of triggering a matching shortcut.
bool QtKeySequenceEdit::event(QEvent* e) { return qtKeyCaptureKeeps(e) || QWidget::event(e); }
