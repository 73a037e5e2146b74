#include "QtColorEditWidget.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

#include "QtPropertyBrowserUtils.h"

QtColorEditWidget::QtColorEditWidget(QWidget* parent)
    : QWidget(parent), m_pixmapLabel(new QLabel), m_label(new QLabel), m_button(new QToolButton) {
    QHBoxLayout* lt = new QHBoxLayout(this);
    if (QApplication::layoutDirection() == Qt::LeftToRight)
        lt->setContentsMargins(4, 0, 0, 0);
    else
        lt->setContentsMargins(0, 0, 4, 0);
    lt->setSpacing(0);
    lt->addWidget(m_pixmapLabel);
    lt->addWidget(m_label);
    lt->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    m_button->setFixedWidth(20);
    setFocusProxy(m_button);
    setFocusPolicy(m_button->focusPolicy());
    m_button->setText(tr("..."));
    m_button->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &QtColorEditWidget::buttonClicked);
    lt->addWidget(m_button);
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
    if (newColor.isValid() && newColor.rgba() != m_value.rgba()) {
        setValue(newColor);
        emit valueChanged(m_value);
    }
}

bool QtColorEditWidget::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == m_button && (ev->type() == QEvent::KeyPress || ev->type() == QEvent::KeyRelease)) {
        switch (static_cast<const QKeyEvent*>(ev)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Enter:
        case Qt::Key_Return: ev->ignore(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

void QtColorEditWidget::paintEvent(QPaintEvent*) {
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
