#include "QtFontEditWidget.h"

#include <QApplication>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

#include "QtPropertyBrowserUtils.h"

QtFontEditWidget::QtFontEditWidget(QWidget* parent)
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
    connect(m_button, &QToolButton::clicked, this, &QtFontEditWidget::buttonClicked);
    lt->addWidget(m_button);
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
        if (newFont.family() != f.family()) f.setFamily(newFont.family());
        if (newFont.pointSize() != f.pointSize()) f.setPointSize(newFont.pointSize());
        if (newFont.bold() != f.bold()) f.setBold(newFont.bold());
        if (newFont.italic() != f.italic()) f.setItalic(newFont.italic());
        if (newFont.underline() != f.underline()) f.setUnderline(newFont.underline());
        if (newFont.strikeOut() != f.strikeOut()) f.setStrikeOut(newFont.strikeOut());
        setValue(f);
        emit valueChanged(m_value);
    }
}

bool QtFontEditWidget::eventFilter(QObject* obj, QEvent* ev) {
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

void QtFontEditWidget::paintEvent(QPaintEvent*) {
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
