// A pill-shaped on/off switch: a circle slides over a coloured background
// that grows behind it, with an "on" and an "off" text.
#ifndef VORNGUI_SWITCHBUTTON_H
#define VORNGUI_SWITCHBUTTON_H

#include <QColor>
#include <QIcon>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

// The switch owns its value; the circle holds a copy that switchOver keeps equal. Change the state
// through setValue on the switch, as setting it on the circle alone would leave the two apart.
class SwitchButton : public QWidget {
    Q_OBJECT

public:
    // StyleCustom shows the texts given to the constructor and StyleEmpty shows none; the others
    // bring their own pair.
    enum Style { StyleYesNo = 0, StyleOnOff = 1, StyleTrueFalse = 2, StyleEmpty = 3, StyleCustom = 4 };

    class SwitchBackground : public QWidget {
    public:
        SwitchBackground(QWidget* parent = nullptr, QColor colour = QColor(154, 205, 50), bool rect = false);
        // Sets the flag that selects the gradient. It hides QWidget's function of this name and
        // does not call it.
        void setEnabled(bool enabled) { m_enabled = enabled; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QLinearGradient m_gradient;
        QLinearGradient m_disabledGradient;
        bool m_enabled = true;
    };

    class SwitchCircle : public QWidget {
    public:
        SwitchCircle(QIcon onIcon, QIcon offIcon, QWidget* parent = nullptr, QColor colour = Qt::white,
                     bool rect = false);
        // Sets the flag that selects the icon's normal or disabled look, likewise without calling
        // QWidget's function.
        void setEnabled(bool enabled) { m_enabled = enabled; }
        bool value() const { return m_value; }
        void setValue(bool value);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        bool m_value = false;
        QColor m_penColour;
        QRadialGradient m_gradient;
        bool m_enabled = true;
        QIcon m_onIcon;
        QIcon m_offIcon;
    };

    SwitchButton(QIcon onIcon, QString onText, QIcon offIcon, QString offText, SwitchButton::Style style,
                 QWidget* parent = nullptr);
    ~SwitchButton() override;

    bool value() const { return m_value; }
    // Slides and emits valueChanged just as a click does, but only if the value differs; it works
    // on a disabled switch too.
    void setValue(bool value);
    // In milliseconds; switchOver reads it, so a slide already running keeps its old duration.
    void setDuration(int ms) { m_duration = ms; }
    void setEnabled(bool enabled);

    // The four parts stay owned by the switch, whose destructor deletes them.
    SwitchCircle* circle() const { return m_circle; }
    SwitchBackground* background() const { return m_background; }
    QLabel* onLabel() const { return m_onLabel; }
    QLabel* offLabel() const { return m_offLabel; }

signals:
    // Emitted right after the slide has started, not when it has ended.
    void valueChanged(bool newvalue);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void switchOver();
    void showLabelOfValue();

    bool m_value = false;
    int m_duration = 100;
    QLinearGradient m_bodyGradient;
    QLinearGradient m_innerGradient;
    QLinearGradient m_disabledInnerGradient;
    QColor m_penColour;
    QColor m_offColour;
    QColor m_onColour;
    QLabel* m_offLabel;
    SwitchBackground* m_background;
    QLabel* m_onLabel;
    SwitchCircle* m_circle;
    bool m_enabled = true;
    QPropertyAnimation* m_circleAnimation;
    QPropertyAnimation* m_backgroundAnimation;
};

#endif
