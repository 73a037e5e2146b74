// A flat on/off switch: a track and a thumb that slides on a click and
// carries the on or off icon.
#ifndef VORNGUI_SWITCH_H
#define VORNGUI_SWITCH_H

#include <QAbstractButton>
#include <QBrush>
#include <QIcon>

class QPropertyAnimation;

class Switch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int offset READ offset WRITE setOffset)
    Q_PROPERTY(QBrush brush READ brush WRITE setBrush)

public:
    Switch(QIcon onIcon, QString onText, QIcon offIcon, QString offText, QWidget* parent = nullptr);
    explicit Switch(const QBrush& onBrush, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool value() const { return m_value; }
    // Stores the value only: no repaint, no slide.
    void setValue(bool value) { m_value = value; }
    int offset() const { return m_offset; }
    void setOffset(int offset);
    QBrush brush() const { return m_onBrush; }
    void setBrush(const QBrush& brush) { m_onBrush = brush; }

signals:
    // A click switched the value.
    void valueChanged(bool value);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_value = false;
    int m_offset;
    int m_thumbY;
    int m_height = 16;
    int m_margin = 3;
    QBrush m_thumb;
    QBrush m_onBrush;
    QPropertyAnimation* m_animation;
    QIcon m_onIcon;
    QIcon m_offIcon;
};

#endif
