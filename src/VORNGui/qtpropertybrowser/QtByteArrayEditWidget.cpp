/*
 * Keeps the bytes and their label text in step: setValue() updates both, and an accepted dialog
 * result goes through it before being reported. The dialog is reached through one replaceable
 * function shared by all the widgets.
 */
#include "QtByteArrayEditWidget.h"

#include <QLabel>

#include "QByteArrayDialog.h"
#include "QtDialogButtonEdit.h"
#include "QtPropertyBrowserUtils.h"
#include "QtStyledWidgetPaint.h"

namespace {
QtByteArrayEditWidget::DialogFunction& byteArrayEditDialogFunction() {
    static QtByteArrayEditWidget::DialogFunction function = &QByteArrayDialog::getByteArray;
    return function;
}
}  // namespace

void QtByteArrayEditWidget::setDialogFunction(DialogFunction function) {
    // An empty function restores the default, so buttonClicked() can call the stored one without a
    // check.
    byteArrayEditDialogFunction() = function ? function : DialogFunction(&QByteArrayDialog::getByteArray);
}

QtByteArrayEditWidget::QtByteArrayEditWidget(QWidget* parent)
    : QWidget(parent), m_label(new QLabel), m_button(new QToolButton) {
    qtDialogButtonEditSetUp(this, {m_label}, m_button, tr("..."));
    connect(m_button, &QToolButton::clicked, this, &QtByteArrayEditWidget::buttonClicked);
    // Needed here because setValue() returns early for an empty array, which equals the initial
    // m_bytes.
    m_label->setText(QtPropertyBrowserUtils::byteArrayValueText(m_bytes));
}

void QtByteArrayEditWidget::setValue(const QByteArray& value) {
    if (m_bytes == value) return;
    m_bytes = value;
    m_label->setText(QtPropertyBrowserUtils::byteArrayValueText(m_bytes));
}

void QtByteArrayEditWidget::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_button->setEnabled(!readOnly);
}

void QtByteArrayEditWidget::buttonClicked() {
    if (m_readOnly) return;
    bool ok = false;
    const QByteArray newValue = byteArrayEditDialogFunction()(&ok, m_bytes, this, tr("Edit Bytes"));
    // A cancelled dialog or unchanged bytes report nothing; otherwise the new bytes are stored
    // first, so value() is current when the signal arrives.
    if (ok && newValue != m_bytes) {
        setValue(newValue);
        emit valueChanged(m_bytes);
    }
}

bool QtByteArrayEditWidget::eventFilter(QObject* obj, QEvent* ev) {
    return qtDialogButtonLeavesKey(m_button, obj, ev) || QWidget::eventFilter(obj, ev);
}

void QtByteArrayEditWidget::paintEvent(QPaintEvent*) { qtPaintStyledWidget(this); }
