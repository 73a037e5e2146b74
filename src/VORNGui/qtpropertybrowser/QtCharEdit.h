// Captures one printable character; "Clear Char" in the context menu resets
// it to the null character.
#ifndef VORNGUI_QTCHAREDIT_H
#define VORNGUI_QTCHAREDIT_H

#include <QChar>
#include <QWidget>

class QLineEdit;

class QtCharEdit : public QWidget {
    Q_OBJECT

public:
    explicit QtCharEdit(QWidget* parent = nullptr);

    QChar value() const { return m_value; }
    bool eventFilter(QObject* o, QEvent* e) override;

public Q_SLOTS:
    // Shows the character; emits nothing.
    void setValue(const QChar& value);

Q_SIGNALS:
    void valueChanged(const QChar& value);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private Q_SLOTS:
    void slotClearChar();

private:
    void handleKeyEvent(QKeyEvent* e);

    QChar m_value;
    QLineEdit* m_lineEdit;
};

#endif
