/*
 * Lays out a header row above a scroll area and opens or closes the area by animating heights. A
 * click on the arrow runs one group of three animations, forwards to open and backwards to close.
 * setContentLayout has to be called before the first click, since it gives the animations their
 * duration and their start and end heights. contentChanged later adapts the end heights when the
 * content has grown or shrunk.
 */
#include "CollapsibleSection.h"

#include <QFrame>
#include <QGridLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>

CollapsibleSection::CollapsibleSection(const QString& title, int animationDuration, QList<QToolButton*> buttons,
                                       QWidget* parent)
    : QWidget(parent),
      m_toggleButton(new QToolButton(this)),
      m_headerLine(new QFrame(this)),
      m_animations(new QParallelAnimationGroup(this)),
      m_contentArea(new QScrollArea(this)),
      m_layout(new QGridLayout(this)),
      m_buttons(std::move(buttons)),
      m_duration(animationDuration) {
    m_toggleButton->setStyleSheet(QStringLiteral("QToolButton {border: none;}"));
    m_toggleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggleButton->setArrowType(Qt::RightArrow);
    m_toggleButton->setText(title);
    m_toggleButton->setCheckable(true);
    m_toggleButton->setChecked(false);
    m_headerLine->setFrameShape(QFrame::HLine);
    m_headerLine->setFrameShadow(QFrame::Sunken);
    m_headerLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_contentArea->setFrameShape(QFrame::NoFrame);
    m_contentArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A maximum height of 0 makes the section start closed.
    m_contentArea->setMaximumHeight(0);
    m_contentArea->setMinimumHeight(0);

    // The order matters: setContentLayout and contentChanged treat the last animation as the
    // content area's and those before it as the section's own. The group takes ownership of them.
    m_animations->addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    m_animations->addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    m_animations->addAnimation(new QPropertyAnimation(m_contentArea, "maximumHeight"));

    m_layout->setVerticalSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_toggleButton, 0, 0, 1, 1, Qt::AlignLeft);
    m_layout->addWidget(m_headerLine, 0, 2, 1, 1);
    int column = 3;
    for (QToolButton* button : m_buttons) m_layout->addWidget(button, 0, column++, 1, 1);
    m_layout->addWidget(m_contentArea, 1, 0, 1, 3 + m_buttons.size());

    // clicked, unlike toggled, is not emitted by setChecked, so checking the button from code
    // moves nothing.
    connect(m_toggleButton, &QToolButton::clicked, this, [this](bool checked) {
        m_toggleButton->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
        m_animations->setDirection(checked ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        for (QToolButton* button : m_buttons) button->setVisible(checked);
        m_animations->start();
        emit toggled(checked);
    });
}

void CollapsibleSection::setContentLayout(QLayout& layout) {
    // A widget that already has a layout refuses another, so the old one must go first. The
    // content area becomes the owner of the new one, which therefore has to be allocated with new.
    delete m_contentArea->layout();
    m_contentArea->setLayout(&layout);
    // The height of the section without its content. With a header of 24 and a content of 100, the
    // section runs from 24 to 124 and the content area from 0 to 100.
    m_collapsedHeight = sizeHint().height() - m_contentArea->maximumHeight();
    const int contentHeight = layout.sizeHint().height();
    const int last = m_animations->animationCount() - 1;
    for (int i = 0; i <= last; ++i) {
        auto* animation = static_cast<QPropertyAnimation*>(m_animations->animationAt(i));
        animation->setDuration(m_duration);
        animation->setStartValue(i < last ? m_collapsedHeight : 0);
        animation->setEndValue(i < last ? m_collapsedHeight + contentHeight : contentHeight);
    }
}

void CollapsibleSection::contentChanged() {
    if (!m_contentArea->layout()) return;
    const int contentHeight = m_contentArea->layout()->sizeHint().height();
    const int last = m_animations->animationCount() - 1;
    for (int i = 0; i <= last; ++i) {
        auto* animation = static_cast<QPropertyAnimation*>(m_animations->animationAt(i));
        animation->setEndValue(i < last ? m_collapsedHeight + contentHeight : contentHeight);
    }
}
