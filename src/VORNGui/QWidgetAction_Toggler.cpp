/*
 * Keeps a Qt action and the switch widget that displays it in step. A user's click travels from
 * the widget's valueChanged to setChecked(), and a change of the action comes back through its
 * ActionChanged event to ReflectStates(), which writes the state into the widget. The style chosen
 * at construction decides which of two widget classes exists; the other pointer stays null.
 */
#include "QWidgetAction_Toggler.h"

#include <QEvent>

#include "Switch.h"
#include "SwitchButton.h"
#include "VNLogger.h"
#include "VNLoggerScope.h"

VNLOGGER_BIND_FILE();

QWidgetAction_Toggler::QWidgetAction_Toggler(QWidgetAction_Toggler::Style style, QIcon onIcon, QString onText,
                                             QIcon offIcon, QString offText, QWidget* parent)
    : QWidgetAction(parent), m_style(style) {
    if (style == StyleSwitch) {
        m_switch = new Switch(std::move(onIcon), std::move(onText), std::move(offIcon), std::move(offText));
        m_widget = m_switch;
        connect(m_switch, &Switch::valueChanged, this, &QWidgetAction_Toggler::on_switchButtonValueChanged);
    } else {
        m_switchButton = new SwitchButton(std::move(onIcon), std::move(onText), std::move(offIcon),
                                          std::move(offText), SwitchButton::StyleCustom);
        m_widget = m_switchButton;
        connect(m_switchButton, &SwitchButton::valueChanged, this,
                &QWidgetAction_Toggler::on_switchButtonValueChanged);
    }
    // Hands the widget's ownership to the action. The widget must exist by now, because the
    // setters below can already send ActionChanged and so reach ReflectStates().
    setDefaultWidget(m_widget);
    setCheckable(true);
    setChecked(false);
}

void QWidgetAction_Toggler::on_switchButtonValueChanged(bool value) { setChecked(value); }

void QWidgetAction_Toggler::on_changed() {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[35]", "on_changed", Poco::Message::PRIO_DEBUG, nullptr);
    ReflectStates();
}

// Copies state from action to widget. Should setValue() signal back, setChecked() receives the
// state the action already has and QAction ignores it, so the two do not loop.
void QWidgetAction_Toggler::ReflectStates() {
    const bool checked = isChecked();
    const bool enabled = isEnabled();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[55]: _isChecked: %d, _isEnabled: %d",
                                            checked, enabled);
    // Tests the same style as the constructor, which guarantees that the pointer used is the one
    // that was set.
    if (m_style == StyleSwitch) {
        m_switch->setValue(checked);
        m_switch->setEnabled(enabled);
    } else {
        m_switchButton->setValue(checked);
        m_switchButton->setEnabled(enabled);
    }
    m_widget->setToolTip(toolTip());
}

bool QWidgetAction_Toggler::event(QEvent* event) {
    // Also covers changes made in code, such as setEnabled() or a new tool tip, not just clicks.
    if (event->type() == QEvent::ActionChanged) ReflectStates();
    return QWidgetAction::event(event);
}
