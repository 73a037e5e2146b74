// A spin box for 64-bit signed values shown and typed in any base from 2 to
// 36, with prefix, suffix and optional upper-case digits. In base 16 a
// negative value is shown, and may be typed, as its 64-bit pattern (up to
// FFFFFFFFFFFFFFFF); steps saturate at the range.
#ifndef VORNGUI_QLONGLONGSPINBOX_H
#define VORNGUI_QLONGLONGSPINBOX_H

#include <QAbstractSpinBox>

#include <memory>

#include "VORNGuiTypes.h"

class QLongLongSpinBoxPrivate;

class QLongLongSpinBox : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit QLongLongSpinBox(QWidget* parent = nullptr);
    ~QLongLongSpinBox() override;

    vn_int64_t value() const { return m_value; }
    vn_int64_t minimum() const { return m_minimum; }
    vn_int64_t maximum() const { return m_maximum; }
    vn_int64_t singleStep() const { return m_singleStep; }
    void setMinimum(vn_int64_t min);
    void setMaximum(vn_int64_t max);
    void setRange(vn_int64_t min, vn_int64_t max);
    void setSingleStep(vn_int64_t step) { m_singleStep = step; }

    int base() const;
    int displayIntegerBase() const { return base(); }
    void setDisplayIntegerBase(int base) { setBase(base); }
    QString prefix() const;
    void setPrefix(const QString& prefix);
    QString suffix() const;
    void setSuffix(const QString& suffix);
    bool isUpperCase() const;
    void setUpperCase(bool upperCase);
    // The value's digits in the current base, without prefix and suffix.
    QString cleanText() const;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

    virtual vn_int64_t valueFromText(const QString& text) const;
    virtual QString textFromValue(vn_int64_t value) const;

Q_SIGNALS:
    void baseChanged(int base);
    void valueChanged(vn_int64_t i);
    void valueChanged(QString text);

public Q_SLOTS:
    void setBase(int base);
    void setValue(vn_int64_t value);
    void onEditFinished();

protected:
    StepEnabled stepEnabled() const override;

private:
    // The number text of `text`: prefix and suffix removed.
    QString numberText(const QString& text) const;
    // Converts in the current base; in base 16 also the 64-bit patterns.
    bool convert(const QString& number, vn_int64_t* value) const;

    vn_int64_t m_minimum;
    vn_int64_t m_maximum;
    vn_int64_t m_singleStep = 1;
    vn_int64_t m_value = 0;
    std::unique_ptr<QLongLongSpinBoxPrivate> d_ptr;
};

#endif
