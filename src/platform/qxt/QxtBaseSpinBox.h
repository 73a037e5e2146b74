// A QSpinBox that shows and reads its value in a number base from 2 to 36,
// optionally with upper-case digits. The prefix and suffix of QSpinBox stay
// around the digits; a negative value is written with a minus sign in front of
// its digits.
#ifndef QXT_QXTBASESPINBOX_H
#define QXT_QXTBASESPINBOX_H

#include <QSpinBox>

class QxtBaseSpinBox : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int base READ base WRITE setBase NOTIFY baseChanged)
    Q_PROPERTY(bool upperCase READ isUpperCase WRITE setUpperCase)

public:
    explicit QxtBaseSpinBox(QWidget* parent = nullptr);

    int base() const { return m_base; }
    bool isUpperCase() const { return m_upperCase; }

    // Bases outside 2..36 are corrected to the nearer end (with a warning).
    void setBase(int base);
    // Takes effect at once: the shown text is written again.
    void setUpperCase(bool upperCase);

    QValidator::State validate(QString& input, int& pos) const override;

signals:
    void baseChanged(int base);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;

private:
    // The digits of `text` without prefix, suffix and surrounding blanks.
    QString digitsOf(const QString& text) const;

    int m_base = 10;
    bool m_upperCase = false;
};

#endif
