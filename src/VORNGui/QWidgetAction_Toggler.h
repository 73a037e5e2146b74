// A checkable tool-bar action shown as a switch: the action's checked and
// enabled states and the switch follow each other.
#ifndef VORNGUI_QWIDGETACTION_TOGGLER_H
#define VORNGUI_QWIDGETACTION_TOGGLER_H

#include <QIcon>
#include <QWidgetAction>

class Switch;
class SwitchButton;

class QWidgetAction_Toggler : public QWidgetAction {
    Q_OBJECT

public:
    enum Style { StyleSwitch = 0, StyleSwitchButton = 1 };

    QWidgetAction_Toggler(QWidgetAction_Toggler::Style style, QIcon onIcon, QString onText, QIcon offIcon,
                          QString offText, QWidget* parent = nullptr);

    void ReflectStates();
    QWidget* shownWidget() const { return m_widget; }

public slots:
    void on_switchButtonValueChanged(bool value);
    void on_changed();

protected:
    bool event(QEvent* event) override;

private:
    Style m_style;
    QWidget* m_widget = nullptr;
    Switch* m_switch = nullptr;
    SwitchButton* m_switchButton = nullptr;
};

#endif
