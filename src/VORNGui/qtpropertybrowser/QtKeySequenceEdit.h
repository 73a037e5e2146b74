// Captures a keyboard shortcut of up to four keys; a fifth key press starts a
// new sequence. "Clear Shortcut" in the context menu empties it.
#ifndef VORNGUI_QTKEYSEQUENCEEDIT_H
#define VORNGUI_QTKEYSEQUENCEEDIT_H

#include <QKeySequence>
#include <QWidget>

class QLineEdit;

class QtKeySequenceEdit : public QWidget {
    Q_OBJECT

public:
    explicit QtKeySequenceEdit(QWidget* parent = nullptr);

    QKeySequence keySequence() const { return m_keySequence; }
    bool eventFilter(QObject* o, QEvent* e) override;

public Q_SLOTS:
    // Shows the sequence; emits nothing.
    void setKeySequence(const QKeySequence& sequence);

Q_SIGNALS:
    void keySequenceChanged(const QKeySequence& sequence);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private Q_SLOTS:
    void slotClearShortcut();

private:
    void handleKeyEvent(QKeyEvent* e);
    int translateModifiers(Qt::KeyboardModifiers state, const QString& text) const;

    int m_num = 0;
    QKeySequence m_keySequence;
    QLineEdit* m_lineEdit;
};

#endif
