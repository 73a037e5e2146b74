// The in-cell editor of boolean properties: a check box with an optional
// "True"/"False" caption; a left click anywhere in the cell toggles it.
#ifndef VORNGUI_QTBOOLEDIT_H
#define VORNGUI_QTBOOLEDIT_H

#include <QWidget>

class QCheckBox;

class QtBoolEdit : public QWidget {
    Q_OBJECT

public:
    explicit QtBoolEdit(QWidget* parent = nullptr);

    bool textVisible() const { return m_textVisible; }
    void setTextVisible(bool textVisible);
    Qt::CheckState checkState() const;
    void setCheckState(Qt::CheckState state);
    bool isChecked() const;
    void setChecked(bool checked);
    bool blockCheckBoxSignals(bool block);

Q_SIGNALS:
    void toggled(bool);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QCheckBox* m_checkBox;
    bool m_textVisible = true;
};

#endif
