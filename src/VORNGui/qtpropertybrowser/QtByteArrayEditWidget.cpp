#include "QtByteArrayEditWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

#include "QByteArrayDialog.h"
#include "QtPropertyBrowserUtils.h"

namespace {
QtByteArrayEditWidget::DialogFunction& byteArrayEditDialogFunction() {
    static QtByteArrayEditWidget::DialogFunction function = &QByteArrayDialog::getByteArray;
    return function;
}
}  // namespace

void QtByteArrayEditWidget::setDialogFunction(DialogFunction function) {
    byteArrayEditDialogFunction() = function ? function : DialogFunction(&QByteArrayDialog::getByteArray);
}

QtByteArrayEditWidget::QtByteArrayEditWidget(QWidget* parent)
    : QWidget(parent), m_label(new QLabel), m_button(new QToolButton) {
    QHBoxLayout* lt = new QHBoxLayout(this);
    if (QApplication::layoutDirection() == Qt::LeftToRight)
        lt->setContentsMargins(4, 0, 0, 0);
    else
        lt->setContentsMargins(0, 0, 4, 0);
    lt->setSpacing(0);
    lt->addWidget(m_label);
    lt->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    m_button->setFixedWidth(20);
    setFocusProxy(m_button);
    setFocusPolicy(m_button->focusPolicy());
    m_button->setText(tr("..."));
    m_button->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &QtByteArrayEditWidget::buttonClicked);
    lt->addWidget(m_button);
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
    if (ok && newValue != m_bytes) {
        setValue(newValue);
        emit valueChanged(m_bytes);
    }
}

bool QtByteArrayEditWidget::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == m_button) {
        switch (ev->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            switch (static_cast<const QKeyEvent*>(ev)->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Enter:
            case Qt::Key_Return: ev->ignore(); return true;
            default: break;
            }
        } break;
        default: break;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

void QtByteArrayEditWidget::paintEvent(QPaintEvent*) {
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
