/*
 * Builds a row of labelled spin boxes in code and keeps the read's four numbers nowhere else:
 * setters write into the boxes and getters take the values back out of them. The constructor gives
 * the children object names, then has Qt connect the on_..._... slots by those names, so that step
 * depends on the earlier ones. The slots pass the delete button's click and the children's
 * context-menu requests on as signals of the row itself.
 */
#include "I2CPath.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include <limits>

namespace {

QLabel* i2cPathLabel(QWidget* parent, QHBoxLayout* layout, const char* name, const char* text) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    layout->addWidget(label);
    return label;
}

// The range makes QSpinBox clamp what a setter passes, so setLength(200) stores 99 and a negative
// number becomes 0. The base governs both the display and how typed text is parsed.
QSpinBox* i2cPathSpin(QWidget* parent, QHBoxLayout* layout, const char* name, int maximum, int base) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, maximum);
    spin->setDisplayIntegerBase(base);
    layout->addWidget(spin);
    return spin;
}

}  // namespace

I2CPath::I2CPath(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("I2CPath"));
    resize(437, 35);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    labelId = i2cPathLabel(this, layout, "labelId", "Id:");
    i2cPathLabel(this, layout, "labelController", "Controller:");
    spinBoxController = i2cPathSpin(this, layout, "spinBoxController", 99, 10);
    i2cPathLabel(this, layout, "labelAddress", "Address: 0x");
    // QSpinBox stops at 99 by default, so the limit is raised to the largest int, 0x7FFFFFFF.
    spinBoxAdddress = i2cPathSpin(this, layout, "spinBoxAdddress", std::numeric_limits<int>::max(), 16);
    i2cPathLabel(this, layout, "labelReg", "Reg: 0x");
    spinBoxReg = i2cPathSpin(this, layout, "spinBoxReg", 0xFF, 16);
    i2cPathLabel(this, layout, "labelLength", "Length:");
    spinBoxLength = i2cPathSpin(this, layout, "spinBoxLength", 99, 10);
    toolButton = new QToolButton(this);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    toolButton->setIcon(QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Stop-Recorded-Stream.png")));
    layout->addWidget(toolButton);
    labelReadout = new QLabel(this);
    labelReadout->setObjectName(QStringLiteral("labelReadout"));
    // Plain text keeps Qt from detecting markup in the readout and rendering it as rich text.
    labelReadout->setTextFormat(Qt::PlainText);
    // Stretch 1 gives the readout the spare width, as the other widgets have stretch 0.
    layout->addWidget(labelReadout, 1);

    // The font only changes how hex digits are drawn; the text of the box keeps its own case.
    QFont upper = spinBoxReg->font();
    upper.setCapitalization(QFont::AllUppercase);
    spinBoxAdddress->setFont(upper);
    spinBoxReg->setFont(upper);
    // Must stay after all children are created and named, because it looks up on_<object
    // name>_<signal> among existing objects.
    QMetaObject::connectSlotsByName(this);
}

// Two is a minimum width: 7 gives "#07" and 123 gives "#123".
void I2CPath::setId(int id) { labelId->setText(QStringLiteral("#%1").arg(id, 2, 10, QLatin1Char('0'))); }
QString I2CPath::idText() const { return labelId->text(); }
int I2CPath::iController() const { return spinBoxController->value(); }
void I2CPath::setController(int controller) { spinBoxController->setValue(controller); }
int I2CPath::address() const { return spinBoxAdddress->value(); }
void I2CPath::setAddress(int address) { spinBoxAdddress->setValue(address); }
int I2CPath::reg() const { return spinBoxReg->value(); }
void I2CPath::setReg(int reg) { spinBoxReg->setValue(reg); }
int I2CPath::length() const { return spinBoxLength->value(); }
void I2CPath::setLength(int length) { spinBoxLength->setValue(length); }
void I2CPath::setReadout(const QString& text) { labelReadout->setText(text); }
QString I2CPath::readout() const { return labelReadout->text(); }

void I2CPath::on_toolButton_clicked() { emit delete_requested(this); }
void I2CPath::on_labelController_customContextMenuRequested(const QPoint& pos) { emit customContextMenuRequested(pos); }
void I2CPath::on_labelAddress_customContextMenuRequested(const QPoint& pos) { emit customContextMenuRequested(pos); }
void I2CPath::on_labelLength_customContextMenuRequested(const QPoint& pos) { emit customContextMenuRequested(pos); }
void I2CPath::on_spinBoxController_customContextMenuRequested(const QPoint& pos) {
    emit customContextMenuRequested(pos);
}
void I2CPath::on_spinBoxAdddress_customContextMenuRequested(const QPoint& pos) {
    emit customContextMenuRequested(pos);
}
void I2CPath::on_spinBoxLength_customContextMenuRequested(const QPoint& pos) { emit customContextMenuRequested(pos); }
// This is bound to the row's own signal, so forwarding it as the others do would emit that signal
// again and recurse without end.
void I2CPath::on_I2CPath_customContextMenuRequested(const QPoint&) {}
