/*
 * Edits a 64-bit signed value as text made of prefix, digits in the chosen base and suffix. The
 * held value changes only in setValue, which clamps it, rewrites the line edit and emits
 * valueChanged when the value is a new one; steps, finished edits and changes of range or base all
 * end there. Typed text takes the way back: validate judges it, numberText strips prefix and
 * suffix, and convert reads the digits. The value therefore stays within the limits, and the
 * minimum is never above the maximum.
 */
#include "QLongLongSpinBox.h"

#include <QLineEdit>

#include <limits>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

class QLongLongSpinBoxPrivate {
public:
    int base = 10;
    bool upperCase = false;
    QString suffix;
    QString prefix;
};

QLongLongSpinBox::QLongLongSpinBox(QWidget* parent)
    : QAbstractSpinBox(parent),
      m_minimum(std::numeric_limits<vn_int64_t>::min()),
      m_maximum(std::numeric_limits<vn_int64_t>::max()),
      d_ptr(new QLongLongSpinBoxPrivate) {
    connect(lineEdit(), &QLineEdit::editingFinished, this, &QLongLongSpinBox::onEditFinished);
    // Return and focus loss reach the box, not its line edit.
    connect(this, &QAbstractSpinBox::editingFinished, this, &QLongLongSpinBox::onEditFinished);
}

// Defined here because the unique_ptr needs the complete QLongLongSpinBoxPrivate to delete it.
QLongLongSpinBox::~QLongLongSpinBox() = default;

// A minimum above the maximum pulls the maximum up with it, while setMaximum instead stops at the
// minimum. setValue then clamps the held value.
void QLongLongSpinBox::setMinimum(vn_int64_t min) {
    m_minimum = min;
    if (m_maximum < m_minimum) m_maximum = m_minimum;
    setValue(m_value);
}

void QLongLongSpinBox::setMaximum(vn_int64_t max) {
    m_maximum = max < m_minimum ? m_minimum : max;
    setValue(m_value);
}

// Limits in the wrong order are swapped: setRange(10, 5) gives 5 to 10.
void QLongLongSpinBox::setRange(vn_int64_t min, vn_int64_t max) {
    if (min < max) {
        m_minimum = min;
        m_maximum = max;
    } else {
        m_maximum = min;
        m_minimum = max;
    }
    setValue(m_value);
}

int QLongLongSpinBox::base() const { return d_ptr->base; }
QString QLongLongSpinBox::prefix() const { return d_ptr->prefix; }
void QLongLongSpinBox::setPrefix(const QString& prefix) { d_ptr->prefix = prefix; }
QString QLongLongSpinBox::suffix() const { return d_ptr->suffix; }
void QLongLongSpinBox::setSuffix(const QString& suffix) { d_ptr->suffix = suffix; }
bool QLongLongSpinBox::isUpperCase() const { return d_ptr->upperCase; }
void QLongLongSpinBox::setUpperCase(bool upperCase) { d_ptr->upperCase = upperCase; }

namespace {
// The digits of a value in a base; base 16 writes negative values as their
// 64-bit pattern.
QString qLongLongSpinBoxDigits(vn_int64_t value, int base, bool upperCase) {
    // In base 16, -1 becomes ffffffffffffffff, the text that convert turns back into -1.
    const QString digits =
        base == 16 ? QString::number(static_cast<qulonglong>(value), 16) : QString::number(value, base);
    return upperCase ? digits.toUpper() : digits;
}
}  // namespace

QString QLongLongSpinBox::cleanText() const { return qLongLongSpinBoxDigits(m_value, d_ptr->base, d_ptr->upperCase); }

void QLongLongSpinBox::setBase(int base) {
    if (base < 2 || base > 36) {
        qWarning("QxtBaseSpinBox: base must be between 2 and 36");
        base = base < 2 ? 2 : 36;
    }
    if (base == d_ptr->base) return;
    d_ptr->base = base;
    // Listeners run when base() is already the new one but the line edit still shows the old
    // digits; setValue rewrites it afterwards.
    emit baseChanged(base);
    setValue(m_value);
}

void QLongLongSpinBox::setValue(vn_int64_t value) {
    vn_int64_t w = value >= m_maximum ? m_maximum : value;
    if (w < m_minimum) w = m_minimum;
    // Must come before setText: textFromValue looks at the text still in the line edit to keep a
    // lone minus sign.
    const QString text = textFromValue(w);
    if (!d_ptr->prefix.isEmpty())
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "setValue", "[660]: newValueString: '%s'",
                                                text.toUtf8().constData());
    // Written even when the value is unchanged, so that typed text such as 007 turns into 7.
    lineEdit()->setText(text);
    if (w != m_value) {
        m_value = w;
        emit valueChanged(w);
        emit valueChanged(text);
    }
    lineEdit()->selectAll();
}

QString QLongLongSpinBox::numberText(const QString& text) const {
    QString rest = text;
    if (!d_ptr->prefix.isEmpty() && rest.startsWith(d_ptr->prefix)) rest.remove(0, d_ptr->prefix.size());
    if (!d_ptr->suffix.isEmpty() && rest.endsWith(d_ptr->suffix)) rest.chop(d_ptr->suffix.size());
    return rest;
}

bool QLongLongSpinBox::convert(const QString& number, vn_int64_t* value) const {
    bool ok = false;
    *value = number.toLongLong(&ok, d_ptr->base);
    if (ok) return true;
    // FFFFFFFFFFFFFFFF overflows the signed conversion and is read here as the pattern of -1; a
    // number typed with a sign gets no second try.
    if (d_ptr->base == 16 && !number.startsWith(QLatin1Char('-')) && !number.startsWith(QLatin1Char('+'))) {
        const qulonglong pattern = number.toULongLong(&ok, 16);
        if (ok) *value = static_cast<vn_int64_t>(pattern);
    }
    return ok;
}

QString QLongLongSpinBox::textFromValue(vn_int64_t value) const {
    if (value == 0) {
        // A lone minus sign the user typed survives the refresh.
        if (numberText(lineEdit()->text()) == QLatin1String("-"))
            return d_ptr->prefix + QLatin1Char('-') + d_ptr->suffix;
    }
    return d_ptr->prefix + qLongLongSpinBoxDigits(value, d_ptr->base, d_ptr->upperCase) + d_ptr->suffix;
}

vn_int64_t QLongLongSpinBox::valueFromText(const QString& text) const {
    vn_int64_t value = 0;
    if (!convert(numberText(text), &value)) return 0;
    return value;
}

QValidator::State QLongLongSpinBox::validate(QString& input, int&) const {
    const QString number = numberText(input);
    if (number == QLatin1String("-")) return QValidator::Acceptable;
    vn_int64_t value = 0;
    // Only the maximum is checked: with a minimum of 10, typing 5 is accepted and setValue later
    // raises it to 10.
    if (convert(number, &value)) return value > m_maximum ? QValidator::Invalid : QValidator::Acceptable;
    return number.isEmpty() ? QValidator::Intermediate : QValidator::Invalid;
}

void QLongLongSpinBox::fixup(QString& input) const {
    QString rest = input;
    if (!d_ptr->prefix.isEmpty() && rest.startsWith(d_ptr->prefix)) rest.remove(0, d_ptr->prefix.size());
    // The prefix is off by now, so the case change leaves it as it was set.
    rest = d_ptr->upperCase ? rest.toUpper() : rest.toLower();
    input = d_ptr->prefix + rest;
}

// Text that is empty or invalid is replaced by that of the held value, without a signal.
void QLongLongSpinBox::onEditFinished() {
    QString text = lineEdit()->text();
    int pos = 0;
    if (validate(text, pos) == QValidator::Acceptable)
        setValue(valueFromText(text));
    else
        lineEdit()->setText(textFromValue(m_value));
}

void QLongLongSpinBox::stepBy(int steps) {
    if (isReadOnly()) return;
    // The sum is formed in 128 bits, so that a step past either end of the
    // 64-bit range saturates (or wraps) instead of overflowing.
    const __int128 n = static_cast<__int128>(m_value) + static_cast<__int128>(steps) * m_singleStep;
    vn_int64_t next;
    // With wrapping, the value jumps to the other end only from exactly on a limit: in 0 to 100
    // with steps of 10, 95 goes up to 100 and the next step up goes to 0.
    if (n > m_maximum)
        next = (wrapping() && m_value == m_maximum) ? m_minimum : m_maximum;
    else if (n < m_minimum)
        next = (wrapping() && m_value == m_minimum) ? m_maximum : m_minimum;
    else
        next = static_cast<vn_int64_t>(n);
    setValue(next);
}

QAbstractSpinBox::StepEnabled QLongLongSpinBox::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    StepEnabled enabled = StepNone;
    if (wrapping() || m_value < m_maximum) enabled |= StepUpEnabled;
    if (wrapping() || m_value > m_minimum) enabled |= StepDownEnabled;
    return enabled;
}
