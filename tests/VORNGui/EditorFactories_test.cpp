// The editor factory framework and the typed factories: editors follow their
// managers without echo, write back through them, and go with their factory;
// read-only properties get editors that write nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "QLongLongSpinBox.h"
#include "QtBoolEdit.h"
#include "QtByteArrayEditFactory.h"
#include "QtByteArrayEditWidget.h"
#include "QtCheckBoxFactory.h"
#include "QtCommandEditFactory.h"
#include "QtDoubleSpinBoxFactory.h"
#include "QtEnumEditorFactory.h"
#include "QtLineEditFactory.h"
#include "QtSpinBox64Factory.h"
#include "QtSpinBoxFactory.h"
#include "QtPropertyBrowserHeader.h"
#include "QtScrollBarFactory.h"
#include "QtSliderFactory.h"
#include "QxtBaseSpinBox.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>

namespace EditorFactories_test {

TEST(EditorFactories, EditorsFollowTheManagerWithoutEcho) {
    QtInt64PropertyManager manager;
    QtSpinBox64Factory factory;
    factory.addPropertyManager(&manager);
    // A doubled connection would show below as extra signals or writes.
    factory.addPropertyManager(&manager);  // no second connection
    QWidget parent;
    QtProperty* p = manager.addProperty(QStringLiteral("p"));
    auto* e1 = qobject_cast<QLongLongSpinBox*>(factory.createEditor(p, &parent));
    auto* e2 = qobject_cast<QLongLongSpinBox*>(factory.createEditor(p, &parent));
    ASSERT_TRUE(e1 && e2);
    QSignalSpy values(&manager, &QtInt64PropertyManager::valueChanged);
    // The spin box has several valueChanged signals, so the 64-bit one is picked by its argument
    // type.
    QSignalSpy edits(e1, qOverload<vn_int64_t>(&QLongLongSpinBox::valueChanged));

    // A change by the program reaches both editors without their own change signal, so nothing is
    // written back: one signal from the manager, none from e1.
    manager.setValue(p, 77);
    EXPECT_EQ(e1->value(), 77);
    EXPECT_EQ(e2->value(), 77);
    EXPECT_EQ(values.count(), 1) << "the echo did not come back";
    EXPECT_EQ(edits.count(), 0);

    // The narrower range cuts the value from 77 to 50, and the open editor takes over both.
    manager.setRange(p, 0, 50);
    EXPECT_EQ(e1->maximum(), 50);
    EXPECT_EQ(e1->value(), 50);

    // The edit goes from e2 to the manager and from there to e1.
    e2->setValue(20);  // the user's edit
    EXPECT_EQ(manager.value(p), 20);
    EXPECT_EQ(e1->value(), 20);

    // The factory has to forget a deleted editor, or the next change would reach a destroyed
    // widget.
    delete e1;
    manager.setValue(p, 30);
    EXPECT_EQ(e2->value(), 30);

    // After the manager is taken back, edits change nothing.
    factory.removePropertyManager(&manager);
    // The link is cut in both directions while the editor lives on: its 40 doesn't reach the
    // manager, and the manager's 10 doesn't reach it.
    e2->setValue(40);
    EXPECT_EQ(manager.value(p), 30);
    manager.setValue(p, 10);
    EXPECT_EQ(e2->value(), 40);
}

TEST(EditorFactories, UnservedManagerGetsNoEditor) {
    // Both managers have the same type, so it is the registration with the factory that decides
    // and not the type.
    QtIntPropertyManager served, unserved;
    QtSpinBoxFactory factory;
    factory.addPropertyManager(&served);
    QWidget parent;
    EXPECT_EQ(factory.createEditor(unserved.addProperty(), &parent), nullptr);
    EXPECT_NE(factory.createEditor(served.addProperty(), &parent), nullptr);
}

TEST(EditorFactories, FactoryDeletesItsOpenEditors) {
    QtIntPropertyManager manager;
    QWidget parent;
    QtProperty* p = manager.addProperty();
    QPointer<QWidget> open, closed;
    {
        // The factory ends before the parent does, so open can only become null because the
        // factory deletes its editors.
        QtSpinBoxFactory factory;
        factory.addPropertyManager(&manager);
        open = factory.createEditor(p, &parent);
        closed = factory.createEditor(p, &parent);
        // An editor deleted from outside must be dropped from the factory's records, or the
        // factory would delete it a second time.
        delete closed;
    }
    EXPECT_TRUE(open.isNull());
}

TEST(EditorFactories, ManagerDestructionLeavesTheFactory) {
    QtSpinBoxFactory factory;
    auto* manager = new QtIntPropertyManager;
    factory.addPropertyManager(manager);
    // The manager goes first here, so the factory must drop it by itself and later be destroyed
    // without touching it.
    delete manager;
    EXPECT_TRUE(factory.propertyManagers().isEmpty());
}

TEST(EditorFactories, EditorOfADestroyedPropertyWritesNothing) {
    QtIntPropertyManager manager;
    QtSpinBoxFactory factory;
    factory.addPropertyManager(&manager);
    QWidget parent;
    QtProperty* p = manager.addProperty();
    // A second property of the same manager shows that the orphaned editor's edit doesn't land on
    // a neighbour.
    QtProperty* other = manager.addProperty();
    auto* editor = qobject_cast<QxtBaseSpinBox*>(factory.createEditor(p, &parent));
    ASSERT_NE(editor, nullptr);
    QSignalSpy values(&manager, &QtIntPropertyManager::valueChanged);
    // The editor outlives its property, so its next edit must find that there is nothing left to
    // write to.
    delete p;
    editor->setValue(5);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(manager.value(other), 0);
}

TEST(EditorFactories, IntEditorModeFollowsTheBaseAtCreation) {
    QtIntPropertyManager manager;
    QtSpinBoxFactory factory;
    factory.addPropertyManager(&manager);
    QWidget parent;
    // 3054 is 0xBEE, as 11 * 256 + 14 * 16 + 14. Only base 16 gives a hex editor; base 8 is shown
    // in decimal like base 10.
    const struct {
        int base;
        const char* text;
    } rows[] = {{16, "0xBEE"}, {10, "3054"}, {8, "3054"}};
    for (const auto& r : rows) {
        QtProperty* p = manager.addProperty();
        // The base is set before the editor is made, since the editor takes its mode at creation.
        manager.setIntBase(p, r.base);
        manager.setValue(p, 3054);
        auto* editor = qobject_cast<QxtBaseSpinBox*>(factory.createEditor(p, &parent));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().toStdString(), r.text) << r.base;
    }
}

TEST(EditorFactories, ReadOnlyEditorsWriteNothing) {
    QWidget parent;

    QtDoublePropertyManager doubles;
    QtDoubleSpinBoxFactory doubleFactory;
    doubleFactory.addPropertyManager(&doubles);
    QtProperty* d = doubles.addProperty();
    // Read-only is set before the editor exists here, but after it for the line edit below, so
    // both the creation and the later change are covered.
    doubles.setReadOnly(d, true);
    auto* spin = qobject_cast<QDoubleSpinBox*>(doubleFactory.createEditor(d, &parent));
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->isReadOnly());
    // A read-only spin box still accepts setValue() from the program, so it is the factory that
    // must not pass the value on.
    spin->setValue(3.0);
    EXPECT_EQ(doubles.value(d), 0.0);

    QtStringPropertyManager strings;
    QtLineEditFactory lineFactory;
    lineFactory.addPropertyManager(&strings);
    QtProperty* s = strings.addProperty();
    auto* line = qobject_cast<QLineEdit*>(lineFactory.createEditor(s, &parent));
    strings.setReadOnly(s, true);
    EXPECT_TRUE(line->isReadOnly());
    line->setText(QStringLiteral("x"));
    EXPECT_TRUE(strings.value(s).isEmpty());

    QtCommandPropertyManager commands;
    QtCommandEditFactory commandFactory;
    commandFactory.addPropertyManager(&commands);
    QtProperty* c = commands.addProperty();
    commands.setReadOnly(c, true);
    auto* button = qobject_cast<QPushButton*>(commandFactory.createEditor(c, &parent));
    EXPECT_FALSE(button->isEnabled());
    commands.setReadOnly(c, false);
    EXPECT_TRUE(button->isEnabled());

    // The byte-array dialog is never reached for a read-only property.
    QtByteArrayPropertyManager bytes;
    QtByteArrayEditFactory byteFactory;
    byteFactory.addPropertyManager(&bytes);
    QtProperty* b = bytes.addProperty();
    bytes.setReadOnly(b, true);
    auto* widget = qobject_cast<QtByteArrayEditWidget*>(byteFactory.createEditor(b, &parent));
    ASSERT_NE(widget, nullptr);
    int dialogs = 0;
    // The function is shared by all widgets of this class and stands in for the real dialog. It
    // counts its calls and answers as if the user had accepted.
    QtByteArrayEditWidget::setDialogFunction([&](bool* ok, const QByteArray&, QWidget*, const QString&) {
        ++dialogs;
        *ok = true;
        return QByteArray("new");
    });
    widget->findChild<QToolButton*>()->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(bytes.value(b).isEmpty());

    // Writable: the dialog's answer becomes the value, once.
    bytes.setReadOnly(b, false);
    // Made after the read-only flag is lifted, so that it counts only the value changes that come
    // from the clicks.
    QSignalSpy changed(&bytes, &QtByteArrayPropertyManager::valueChanged);
    widget->findChild<QToolButton*>()->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(bytes.value(b), QByteArray("new"));
    EXPECT_EQ(changed.count(), 1);
    widget->findChild<QToolButton*>()->click();  // unchanged bytes: nothing
    EXPECT_EQ(changed.count(), 1);
    // Must be reset before the test ends: the lambda refers to the local dialogs, and a later test
    // would call it after that is gone.
    QtByteArrayEditWidget::setDialogFunction(nullptr);
}

TEST(EditorFactories, BoolEditTogglesOnAClickAnywhere) {
    QtBoolPropertyManager manager;
    QtCheckBoxFactory factory;
    factory.addPropertyManager(&manager);
    QWidget parent;
    QtProperty* p = manager.addProperty();
    auto* e1 = qobject_cast<QtBoolEdit*>(factory.createEditor(p, &parent));
    auto* e2 = qobject_cast<QtBoolEdit*>(factory.createEditor(p, &parent));
    ASSERT_TRUE(e1 && e2);
    // Made wide so that the click at x = 150 falls well to the right of the tick box itself.
    e1->resize(200, 20);
    QTest::mouseClick(e1, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    EXPECT_TRUE(manager.value(p));
    // The second editor learns of the click through the manager.
    EXPECT_TRUE(e2->isChecked());
    EXPECT_EQ(p->valueText(), "True");
    // Hides only the text; the icon still shows the state.
    manager.setTextVisible(p, false);
    EXPECT_TRUE(p->valueText().isEmpty());
    EXPECT_FALSE(p->valueIcon().isNull());
}

TEST(EditorFactories, EnumEditorsKeepTheirGreyingUntilMadeAgain) {
    QtEnumPropertyManager manager;
    QtEnumEditorFactory factory;
    factory.addPropertyManager(&manager);
    QWidget parent;
    QtProperty* p = manager.addProperty();
    // The state is kept by name, so it takes effect once an entry called "B" exists.
    manager.setEnumEnabled(p, QStringLiteral("B"), false);  // before the name exists
    manager.setEnumNames(p, QStringList{"A", "B", "C"});
    auto* before = qobject_cast<QComboBox*>(factory.createEditor(p, &parent));
    ASSERT_NE(before, nullptr);
    // The greying is held in the item flags of the combo box's model, so it is read from there.
    auto isEnabled = [](QComboBox* combo, int i) {
        return bool(combo->model()->flags(combo->model()->index(i, 0)) & Qt::ItemIsEnabled);
    };
    EXPECT_FALSE(isEnabled(before, 1));
    manager.setValue(p, 1);  // a disabled entry set by the program is accepted
    EXPECT_EQ(before->currentIndex(), 1);

    // New names refill the open editor and put it back to entry 0, although the value was 1
    // before.
    manager.setEnumNames(p, QStringList{"X", "Y"});
    EXPECT_EQ(before->count(), 2);
    EXPECT_EQ(before->currentIndex(), 0);
    // Also shows that the refilled editor is still connected to its property.
    before->setCurrentIndex(1);
    EXPECT_EQ(manager.value(p), 1);
}

// Sliders and scroll bars follow the value, range and step of an int
// property, and write the user's moves back.
template <class Factory, class Editor>
void checkRangeEditor() {
    QtIntPropertyManager manager;
    Factory factory;
    factory.addPropertyManager(&manager);
    QWidget parent;
    QtProperty* p = manager.addProperty();
    manager.setRange(p, 0, 100);
    manager.setValue(p, 30);
    auto* editor = qobject_cast<Editor*>(factory.createEditor(p, &parent));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->orientation(), Qt::Horizontal);
    EXPECT_EQ(editor->value(), 30);
    // The value of 30 lies outside the new range and is cut to 20, which the editor has to follow
    // as well.
    manager.setRange(p, 0, 20);
    EXPECT_EQ(editor->maximum(), 20);
    EXPECT_EQ(editor->value(), 20);
    manager.setSingleStep(p, 5);
    EXPECT_EQ(editor->singleStep(), 5);
    // 7 is no multiple of the step of 5 and is kept as it is: the step doesn't round values.
    editor->setValue(7);
    EXPECT_EQ(manager.value(p), 7);
}

TEST(EditorFactories, SlidersAndScrollBarsFollowIntProperties) {
    checkRangeEditor<QtSliderFactory, QSlider>();
    checkRangeEditor<QtScrollBarFactory, QScrollBar>();
}

TEST(EditorFactories, PersistHeaderSitsOverTheThirdSection) {
    // Three columns are needed, as the check box belongs to the section with index 2. The model is
    // declared before the header and so outlives it.
    QStandardItemModel model(1, 3);
    QtPropertyBrowserHeader header;
    header.setModel(&model);
    header.resize(300, 24);
    // The header is sized and shown first, so that the sections and the check box have their
    // places before the geometry is compared.
    header.show();
    QCheckBox* box = header.findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Persist");
    EXPECT_GE(box->geometry().left(), header.sectionViewportPosition(2));
    EXPECT_GT(header.sectionSizeHint(2), 0);
}

}  // namespace EditorFactories_test
