// A section with a header (an arrow toggle, the title, a line and extra
// buttons) whose content slides open and shut.
#ifndef VORNGUI_FORM_COLLAPSIBLESECTION_H
#define VORNGUI_FORM_COLLAPSIBLESECTION_H

#include <QList>
#include <QWidget>

class QFrame;
class QGridLayout;
class QLayout;
class QParallelAnimationGroup;
class QScrollArea;
class QToolButton;

class CollapsibleSection : public QWidget {
    Q_OBJECT

public:
    CollapsibleSection(const QString& title, int animationDuration, QList<QToolButton*> buttons,
                       QWidget* parent = nullptr);

    void setContentLayout(QLayout& layout);
    void contentChanged();
    QToolButton* toggleButton() const { return m_toggleButton; }
    QParallelAnimationGroup* animations() const { return m_animations; }

signals:
    void toggled(bool);

private:
    QToolButton* m_toggleButton;
    QFrame* m_headerLine;
    QParallelAnimationGroup* m_animations;
    QScrollArea* m_contentArea;
    QGridLayout* m_layout;
    QList<QToolButton*> m_buttons;
    int m_duration;
    int m_collapsedHeight = 0;
};

#endif
