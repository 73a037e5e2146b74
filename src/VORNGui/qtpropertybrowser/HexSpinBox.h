// A 32-bit spin box that shows its value as eight hexadecimal digits after
// "0x" and reads decimal digits as decimal, a "0x" prefix or any hex letter as
// hexadecimal.
#ifndef VORNGUI_HEXSPINBOX_H
#define VORNGUI_HEXSPINBOX_H

#include <QSpinBox>

class QRegExpValidator;

class HexSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit HexSpinBox(QWidget* parent = nullptr);

    static bool isHexString(const QString& text);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

private:
    QRegExpValidator* m_validator;
    bool m_showHex = true;
};

#endif
