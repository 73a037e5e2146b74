/*
 * Builds one row of controls for a channel, a start, a length, an inclusive end and a warning
 * count, and keeps the three address boxes in step. A change of start or length recomputes the
 * end, and a change of the end recomputes the length, so the start moves only when it is set
 * directly. The setters write to the same boxes and so set off the same recalculation as typing
 * does. The row does not remove itself: its button emits a signal carrying the row, and the
 * receiver does the removal.
 */
#include "AddressRangeWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include <limits>

#include "QLongLongSpinBox.h"

namespace {

const char addressRangeChannelTip[] = "Bar in case of grabber, channel in case of camera";

QLabel* addressRangeLabel(QWidget* parent, QHBoxLayout* layout, const char* name, const char* text) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    layout->addWidget(label);
    return label;
}

QLongLongSpinBox* addressRangeNumber(QWidget* parent, QHBoxLayout* layout, const char* name) {
    auto* spin = new QLongLongSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setPrefix(QStringLiteral("Ox"));
    spin->setBase(16);
    spin->setUpperCase(true);
    // The full signed 64-bit span lets the box hold whatever the wrapping sums in the slots below
    // yield, negative values included.
    spin->setRange(std::numeric_limits<vn_int64_t>::min(), std::numeric_limits<vn_int64_t>::max());
    layout->addWidget(spin, 1);
    return spin;
}

}  // namespace

AddressRangeWidget::AddressRangeWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AddressRangeWidget"));
    resize(768, 35);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    addressRangeLabel(this, layout, "labelCH", "CH:")->setToolTip(QLatin1String(addressRangeChannelTip));
    spinBoxChannel = new QSpinBox(this);
    spinBoxChannel->setObjectName(QStringLiteral("spinBoxChannel"));
    spinBoxChannel->setRange(0, 99);
    spinBoxChannel->setToolTip(QLatin1String(addressRangeChannelTip));
    layout->addWidget(spinBoxChannel);
    addressRangeLabel(this, layout, "labelAddressStart", "Start:");
    spinBoxStart = addressRangeNumber(this, layout, "spinBoxStart");
    addressRangeLabel(this, layout, "labelLength", "Length:");
    spinBoxLength = addressRangeNumber(this, layout, "spinBoxLength");
    addressRangeLabel(this, layout, "labelAddressEnd", "End:");
    spinBoxEnd = addressRangeNumber(this, layout, "spinBoxEnd");
    addressRangeLabel(this, layout, "labelWarns", "Warns:");
    spinBoxWarns = new QSpinBox(this);
    spinBoxWarns->setObjectName(QStringLiteral("spinBoxWarns"));
    spinBoxWarns->setRange(-1, 10000000);
    layout->addWidget(spinBoxWarns);
    toolButton = new QToolButton(this);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    toolButton->setIcon(QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Stop-Recorded-Stream.png")));
    layout->addWidget(toolButton);
    // The spin boxes signal vn_int64_t; the slots take qlonglong, the same
    // type under another name, so they are connected here, not by name.
    connect(toolButton, &QToolButton::clicked, this, &AddressRangeWidget::on_toolButton_clicked);
    // Connected last, when all three boxes exist, because each slot also uses boxes other than its
    // sender.
    connect(spinBoxStart, QOverload<vn_int64_t>::of(&QLongLongSpinBox::valueChanged), this,
            &AddressRangeWidget::on_spinBoxStart_valueChanged);
    connect(spinBoxLength, QOverload<vn_int64_t>::of(&QLongLongSpinBox::valueChanged), this,
            &AddressRangeWidget::on_spinBoxLength_valueChanged);
    connect(spinBoxEnd, QOverload<vn_int64_t>::of(&QLongLongSpinBox::valueChanged), this,
            &AddressRangeWidget::on_spinBoxEnd_valueChanged);
}

int AddressRangeWidget::iChannel() const { return spinBoxChannel->value(); }
void AddressRangeWidget::setChannel(int channel) { spinBoxChannel->setValue(channel); }
long AddressRangeWidget::Start() const { return static_cast<long>(spinBoxStart->value()); }
// Keeps the length and moves the end. Set the start before the end, since setEnd derives the
// length from the start in force.
void AddressRangeWidget::setStart(long start) { spinBoxStart->setValue(start); }
long AddressRangeWidget::Length() const { return static_cast<long>(spinBoxLength->value()); }
long AddressRangeWidget::End() const { return static_cast<long>(spinBoxEnd->value()); }
void AddressRangeWidget::setEnd(long end) { spinBoxEnd->setValue(end); }
int AddressRangeWidget::Warns() const { return spinBoxWarns->value(); }
void AddressRangeWidget::setWarns(int warns) { spinBoxWarns->setValue(warns); }

void AddressRangeWidget::on_toolButton_clicked() { emit delete_requested(this); }

// The sums wrap in unsigned arithmetic (no signed overflow); the spin boxes
// take the result as it comes.
void AddressRangeWidget::on_spinBoxStart_valueChanged(qlonglong value) {
    // With start 0x100 and length 4 the end becomes 0x100 + 4 - 1 = 0x103. The end's slot then
    // computes 0x103 - 0x100 + 1 = 4, the length already shown, so the values settle.
    spinBoxEnd->setValue(static_cast<vn_int64_t>(static_cast<quint64>(value) + spinBoxLength->value() - 1));
}

void AddressRangeWidget::on_spinBoxLength_valueChanged(qlonglong value) {
    spinBoxEnd->setValue(static_cast<vn_int64_t>(static_cast<quint64>(spinBoxStart->value()) + value - 1));
}

// The end is inclusive, hence the + 1: start 0x100 and end 0x10F give length 0x10. An end just
// below the start gives length 0.
void AddressRangeWidget::on_spinBoxEnd_valueChanged(qlonglong value) {
    spinBoxLength->setValue(static_cast<vn_int64_t>(static_cast<quint64>(value) - spinBoxStart->value() + 1));
}
