// The in-cell editor of a colour: a swatch, its text and a "..." button that opens the colour
// dialog.
#ifndef VORNGUI_QTCOLOREDITWIDGET_H
#define VORNGUI_QTCOLOREDITWIDGET_H

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

class QtColorEditWidget : public QWidget {
    Q_OBJECT

public:
    explicit QtColorEditWidget(QWidget* parent = nullptr);

    bool eventFilter(QObject* obj, QEvent* ev) override;

public Q_SLOTS:
    // Shows the value; emits nothing.
    void setValue(const QColor& value);

Q_SIGNALS:
    void valueChanged(const QColor& value);

protected:
    void paintEvent(QPaintEvent*) override;

private Q_SLOTS:
    void buttonClicked();

private:
    QColor m_value;
    QLabel* m_pixmapLabel;
    QLabel* m_label;
    QToolButton* m_button;
};

#endif
