// The in-cell editor of a font: a sample "A", its text and a "..." button that opens the font
// dialog.
#ifndef VORNGUI_QTFONTEDITWIDGET_H
#define VORNGUI_QTFONTEDITWIDGET_H

#include <QFont>
#include <QWidget>

class QLabel;
class QToolButton;

class QtFontEditWidget : public QWidget {
    Q_OBJECT

public:
    explicit QtFontEditWidget(QWidget* parent = nullptr);

    bool eventFilter(QObject* obj, QEvent* ev) override;

public Q_SLOTS:
    // Shows the value; emits nothing.
    void setValue(const QFont& value);

Q_SIGNALS:
    void valueChanged(const QFont& value);

protected:
    void paintEvent(QPaintEvent*) override;

private Q_SLOTS:
    void buttonClicked();

private:
    QFont m_value;
    QLabel* m_pixmapLabel;
    QLabel* m_label;
    QToolButton* m_button;
};

#endif
