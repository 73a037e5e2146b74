/*
 * Converts between an int and its digits in m_base through the text hooks of QSpinBox.
 * textFromValue renders; validate and valueFromText both read through digitsOf, so they strip
 * prefix and suffix alike. A change of base or letter case rewrites the line edit's text from the
 * current value.
 */
#include "QxtBaseSpinBox.h"

#include <QLineEdit>
#include <QtGlobal>

QxtBaseSpinBox::QxtBaseSpinBox(QWidget* parent) : QSpinBox(parent) {}

void QxtBaseSpinBox::setBase(int base) {
    if (base < 2 || base > 36) {
        qWarning("QxtBaseSpinBox: base must be between 2 and 36");
        base = base < 2 ? 2 : 36;
    }
    // Compared after the correction: setBase(40) at base 36 changes nothing and emits nothing.
    if (base == m_base) return;
    m_base = base;
    // QSpinBox re-renders only on a value change; write the text again.
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
    emit baseChanged(base);
}

void QxtBaseSpinBox::setUpperCase(bool upperCase) {
    if (upperCase == m_upperCase) return;
    m_upperCase = upperCase;
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
}

QString QxtBaseSpinBox::textFromValue(int value) const {
    QString digits = QString::number(value, m_base);
    return m_upperCase ? digits.toUpper() : digits;
}

QString QxtBaseSpinBox::digitsOf(const QString& text) const {
    QString rest = text.trimmed();
    if (!prefix().isEmpty() && rest.startsWith(prefix())) rest.remove(0, prefix().size());
    if (!suffix().isEmpty() && rest.endsWith(suffix())) rest.chop(suffix().size());
    return rest.trimmed();
}

int QxtBaseSpinBox::valueFromText(const QString& text) const {
    bool ok = false;
    const int v = digitsOf(text).toInt(&ok, m_base);
    return ok ? v : 0;
}

QValidator::State QxtBaseSpinBox::validate(QString& input, int& /*pos*/) const {
    const QString digits = digitsOf(input);
    if (digits.isEmpty() || digits == QLatin1String("-") || digits == QLatin1String("+"))
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok, m_base);
    if (!ok) return QValidator::Invalid;
    if (v > maximum() || v < qlonglong(INT_MIN)) return QValidator::Invalid;
    // Too small may still grow: with minimum 16 in base 16, "1" is 1 and Intermediate, "10" is 16
    // and Acceptable.
    if (v < minimum()) return QValidator::Intermediate;
    return QValidator::Acceptable;
}
