/*
 * Carries unsigned 32-bit text over the signed int of QSpinBox: validate and valueFromText read
 * the text through one shared conversion, and textFromValue casts the int back to unsigned.
 */
#include "HexSpinBox.h"

#include <QRegExpValidator>

#include <limits>

HexSpinBox::HexSpinBox(QWidget* parent) : QSpinBox(parent) {
    // The full int range lets each 32-bit pattern through; 0x80000000 and above are held as
    // negative ints.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setWrapping(true);
    m_validator = new QRegExpValidator(QRegExp(QStringLiteral("\\s*(0x)?[0-9A-Fa-f]+\\s*")), this);
}

bool HexSpinBox::isHexString(const QString& text) {
    if (text.startsWith(QLatin1String("0x"))) return true;
    for (const QChar c : text) {
        const char l = c.toLatin1();
        if ((l >= 'A' && l <= 'F') || (l >= 'a' && l <= 'f')) return true;
    }
    return false;
}

namespace {
// "10" gives 10, "0x10" gives 16 and "1F" gives 31. A number above 0xFFFFFFFF fails, which the
// validator's pattern alone would let pass.
bool hexSpinBoxConvert(const QString& text, uint* value) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    *value = trimmed.toUInt(&ok, HexSpinBox::isHexString(trimmed) ? 16 : 10);
    return ok;
}
}  // namespace

QValidator::State HexSpinBox::validate(QString& text, int& pos) const {
    const QValidator::State state = m_validator->validate(text, pos);
    if (state != QValidator::Acceptable) return state;
    uint value = 0;
    return hexSpinBoxConvert(text, &value) ? QValidator::Acceptable : QValidator::Invalid;
}

int HexSpinBox::valueFromText(const QString& text) const {
    uint value = 0;
    if (!hexSpinBoxConvert(text, &value)) return 0;
    return static_cast<int>(value);
}

QString HexSpinBox::textFromValue(int value) const {
    // toUpper() also raises the x of the prefix, which is then put back; -1 gives 0xFFFFFFFF.
    if (m_showHex)
        return QStringLiteral("0x%1").arg(static_cast<uint>(value), 8, 16, QLatin1Char('0')).toUpper().replace(
            QLatin1String("0X"), QLatin1String("0x"));
    return QString::number(static_cast<uint>(value));
}
