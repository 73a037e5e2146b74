// When an edit in the tree browser reaches its property: every editor kind the
// variant factory makes is typed into as a user does, and the property
// changes once, when the editor commits (Return or focus out), never at a
// keystroke; Escape abandons the typed text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QAbstractSpinBox>
#include <QComboBox>

#include <type_traits>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSignalSpy>
#include <QTest>

#include "GenicamForm.h"
#include "QtIntPropertyManager.h"
#include "QtScrollBarFactory.h"
#include "QtSliderFactory.h"

namespace EditCommit_test {

// The ways an edit can end. FocusOut is done by giving the focus back to the tree.
enum class Commit { Return, FocusOut, Escape };

const char* commitName(Commit commit) {
    switch (commit) {
        case Commit::Return: return "Return";
        case Commit::FocusOut: return "focus out";
        case Commit::Escape: return "Escape";
    }
    return "";
}

class EditCommit : public ::testing::Test {
protected:
    // An ASSERT that fails in here keeps the test body from running, so the tests can rely on a
    // shown window and a set tree.
    void SetUp() override {
        gain = form.add(QVariant::Int, QStringLiteral("Gain"), form.device);
        // The maximum has to admit the 12345 that the tests type into this row.
        gain->setAttribute(QStringLiteral("maximum"), 100000);
        gain->setValue(7);
        timestamp = form.add(QVariant::LongLong, QStringLiteral("TimestampLatch"), form.device);
        timestamp->setValue(qlonglong(5));
        name = form.add(QVariant::String, QStringLiteral("DeviceVendorName"), form.device);
        name->setValue(QStringLiteral("Vendor"));
        form.browser->show();
        // The window must be exposed and active before any key is sent: OpenEditor() finds the
        // editor through the application's focus widget, which needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.browser.get()));
        QApplication::setActiveWindow(form.browser.get());
        tree = form.tree();
    }
    // Opens the row's editor from the keyboard and returns the widget that
    // takes the typing.
    QWidget* OpenEditor(const QString& row) {
        tree->setFocus();
        // Column 1 holds the value. The cell must be current before Return is sent, since the key
        // goes to the tree and opens the editor of its current cell.
        tree->setCurrentItem(form.row(row), 1);
        QTest::keyClick(tree, Qt::Key_Return);
        QWidget* editor = nullptr;
        // The editor takes the focus some time after the key, so this waits until the focus is on
        // a widget inside the tree other than the tree itself.
        const bool opened = QTest::qWaitFor([&] {
            editor = QApplication::focusWidget();
            return editor && editor != tree && tree->isAncestorOf(editor);
        });
        // After a timeout editor may still hold some other focused widget, so the result of the
        // wait decides and not the pointer.
        return opened ? editor : nullptr;
    }

    GenicamForm form;
    QTreeWidget* tree = nullptr;
    QtVariantProperty* gain = nullptr;       // int, base 10
    QtVariantProperty* timestamp = nullptr;  // 64-bit int, base 10
    QtVariantProperty* name = nullptr;       // string without a pattern
};

TEST_F(EditCommit, EveryEditorWritesOnceWhenItCommitsAndNothingOnEscape) {
    struct Case {
        const char* row;
        const char* typed;  // replaces the whole text of the editor
        QVariant committed;
    };
    const Case cases[] = {
        {"DeviceUserID", "Camera_22", QStringLiteral("Camera_22")},
        {"DeviceVendorName", "Someone else", QStringLiteral("Someone else")},
        {"Gain", "12345", 12345},
        {"Width", "0x7FF", 0x7FF},
        {"TimestampLatch", "987654321", qlonglong(987654321)},
        {"RegisterAddress", "0x2A000", qlonglong(0x2A000)},
        {"ExposureTime", "42.25", 42.25},
        {"CurrentIPAddress", "10.0.0.7", 0x0A000007u},
        {"MACAddress", "00:11:22:AA:BB:CC", quint64(0x001122AABBCCULL)},
    };
    for (const Case& c : cases) {
        // Every row goes through all three modes. Escape must leave the value alone and the other
        // two restore it, so each mode starts from the same value.
        for (Commit commit : {Commit::Escape, Commit::Return, Commit::FocusOut}) {
            SCOPED_TRACE(std::string(c.row) + ", " + commitName(commit));
            QtVariantProperty* property = static_cast<QtVariantProperty*>(form.manager.getProperty(c.row));
            ASSERT_NE(property, nullptr);
            const QVariant before = property->value();
            // A new spy for each pass starts at zero, so the restoring write at the end of the
            // last pass isn't counted.
            QSignalSpy changes(&form.manager, &QtVariantPropertyManager::valueChanged);
            QWidget* editor = OpenEditor(c.row);
            ASSERT_NE(editor, nullptr);
            // Becomes null when the widget is destroyed. The plain pointer would dangle then and
            // could not tell whether the editor has closed.
            QPointer<QWidget> opened = editor;
            // Selects the whole text, so that the typing replaces the old value instead of being
            // inserted into it.
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
            EXPECT_EQ(changes.count(), 0) << "typing writes nothing";
            switch (commit) {
                case Commit::Return: QTest::keyClick(editor, Qt::Key_Return); break;
                case Commit::Escape: QTest::keyClick(editor, Qt::Key_Escape); break;
                case Commit::FocusOut: tree->setFocus(); break;
            }
            // The editor may be destroyed only once events run, so its end is waited for. That
            // also lets a second write during closing happen before the count is checked.
            ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); })) << "the editor closes";
            if (commit == Commit::Escape) {
                EXPECT_EQ(changes.count(), 0);
                EXPECT_EQ(property->value(), before) << property->value().toString().toStdString();
                continue;
            }
            // Return ends the edit and then the editor closes; a count of 2 would mean that both
            // had written.
            EXPECT_EQ(changes.count(), 1) << "one write";
            EXPECT_EQ(property->value(), c.committed) << property->value().toString().toStdString();
            property->setValue(before);  // the next mode starts from the same value
        }
    }
}

// The device refuses every edit: its listener puts the old value back while
// the refused one is still being delivered, as the parameter pages do. Each
// editor kind is written once, the row keeps the old value, and an editor
// still open shows it again (a stale refused value would be committed a
// second time when the editor closes).
TEST_F(EditCommit, ARefusedEditIsWrittenOnceAndTheEditorShowsTheKeptValue) {
    struct Case {
        const char* row;
        const char* typed;  // replaces the whole text; empty: the key alone changes the value
        // Qt::Key_unknown means that no key is pressed and the edit ends by the loss of focus
        // alone.
        Qt::Key key;        // after the typing
        Commit commit;
    };
    // The first ten cases replace the text, and the rest change the value by one key while the
    // editor stays open. Only those with the key alone check what the open editor shows.
    const Case cases[] = {
        {"Gain", "12345", Qt::Key_Return, Commit::Return},
        {"Gain", "12345", Qt::Key_unknown, Commit::FocusOut},
        {"Width", "0x7FF", Qt::Key_Return, Commit::Return},
        {"TimestampLatch", "987654321", Qt::Key_Return, Commit::Return},
        {"RegisterAddress", "0x2A000", Qt::Key_unknown, Commit::FocusOut},
        {"ExposureTime", "42.25", Qt::Key_Return, Commit::Return},
        {"ExposureTime", "42.25", Qt::Key_unknown, Commit::FocusOut},
        {"CurrentIPAddress", "10.0.0.7", Qt::Key_Return, Commit::Return},
        {"MACAddress", "00:11:22:AA:BB:CC", Qt::Key_unknown, Commit::FocusOut},
        {"DeviceUserID", "Camera_22", Qt::Key_Return, Commit::Return},
        // A step, a list entry or a tick changes the value with the editor
        // open.
        {"Gain", "", Qt::Key_Up, Commit::FocusOut},
        {"Width", "", Qt::Key_Up, Commit::FocusOut},
        {"TimestampLatch", "", Qt::Key_Up, Commit::FocusOut},
        {"RegisterAddress", "", Qt::Key_Up, Commit::FocusOut},
        {"ExposureTime", "", Qt::Key_Up, Commit::FocusOut},
        {"PixelFormat", "", Qt::Key_End, Commit::FocusOut},
        {"ReverseX", "", Qt::Key_Space, Commit::FocusOut},
    };
    // What an editor shows.
    auto shownBy = [](QWidget* editor) -> std::string {
        // The displayed text is compared and not the value, so an editor whose text went stale is
        // caught too. A widget of another kind gives an empty string.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) return spin->text().toStdString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->currentText().toStdString();
        if (auto* box = qobject_cast<QCheckBox*>(editor)) return box->isChecked() ? "ticked" : "not ticked";
        if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text().toStdString();
        return std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + ", " + commitName(c.commit));
        QtVariantProperty* property = static_cast<QtVariantProperty*>(form.manager.getProperty(c.row));
        ASSERT_NE(property, nullptr);
        const QVariant before = property->value();
        int writes = 0;
        // The connection is kept so that it can be cut at the end of the pass: the lambda refers
        // to locals of this pass and must not be called once they are gone.
        const QMetaObject::Connection refuse = QObject::connect(
            &form.manager, &QtVariantPropertyManager::valueChanged, [&](QtProperty* changed, const QVariant& value) {
                // Putting the old value back emits valueChanged again from within this handler.
                // The comparison with before ends that inner call, so there is no endless
                // recursion and only refused values are counted.
                if (changed != property || value == before) return;
                ++writes;
                property->setValue(before);
            });
        QWidget* editor = OpenEditor(c.row);
        ASSERT_NE(editor, nullptr);
        QPointer<QWidget> opened = editor;
        // Taken before any key is sent, as the text the editor must return to after the refusal.
        const std::string shownAtOpening = shownBy(editor);
        if (*c.typed) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        }
        if (c.key != Qt::Key_unknown) QTest::keyClick(editor, c.key);
        if (!*c.typed) {
            // The editor must still exist here, since neither Return nor a change of focus has
            // ended the edit yet.
            ASSERT_FALSE(opened.isNull());
            EXPECT_EQ(shownBy(opened), shownAtOpening) << "the open editor shows the kept value";
        }
        // A check box stays on show in its row.
        const bool staysOnShow = qobject_cast<QCheckBox*>(editor) != nullptr;
        // The Return cases have already ended their edit with the key, so only the others need the
        // focus moved.
        if (c.commit == Commit::FocusOut) tree->setFocus();
        if (!staysOnShow) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); })) << "the editor closes";
        }
        // Lets queued events run while the refusing listener is still connected, so that a late
        // second write is counted.
        QApplication::processEvents();
        QObject::disconnect(refuse);
        // Exactly one: 0 would mean that the edit never reached the property, 2 that the refused
        // value was committed again on closing.
        EXPECT_EQ(writes, 1) << "one write of the refused value";
        EXPECT_EQ(property->value(), before) << property->value().toString().toStdString();
    }
}

// A slider or scroll bar dragged by its handle writes once, at the release.
template <class Factory, class Editor>
void DragWritesOnceAtTheRelease() {
    QtIntPropertyManager manager;
    Factory factory;
    // Must come before createEditor(), which finds the property's manager among those the factory
    // serves.
    factory.addPropertyManager(&manager);
    QWidget parent;
    parent.resize(220, 40);
    QtProperty* property = manager.addProperty();
    manager.setRange(property, 0, 100);
    manager.setValue(property, 0);
    auto* editor = qobject_cast<Editor*>(factory.createEditor(property, &parent));
    ASSERT_NE(editor, nullptr);
    // The parent has no layout, so the size is set by hand. It comes before the handle is located,
    // because the handle's place depends on it.
    editor->setGeometry(0, 0, 220, 30);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Made after the range and value are set, so only changes from the drag are counted.
    QSignalSpy changes(&manager, &QtIntPropertyManager::valueChanged);
    // The option is filled by hand because the widget's own way of filling it is not public.
    // Range, position and size must match the editor, or the style would place the handle
    // elsewhere and the press would miss it.
    QStyleOptionSlider option;
    option.initFrom(editor);
    option.orientation = Qt::Horizontal;
    option.minimum = editor->minimum();
    option.maximum = editor->maximum();
    option.sliderPosition = option.sliderValue = editor->value();
    // The same template serves both widgets, and the style needs a different control and handle
    // name for each.
    const QStyle::ComplexControl control = std::is_same<Editor, QSlider>::value ? QStyle::CC_Slider
                                                                                 : QStyle::CC_ScrollBar;
    const QStyle::SubControl handleControl = std::is_same<Editor, QSlider>::value ? QStyle::SC_SliderHandle
                                                                                   : QStyle::SC_ScrollBarSlider;
    const QPoint handle = editor->style()->subControlRect(control, &option, handleControl, editor).center();
    // The press must hit the handle itself; beside it, the widget would not start to drag.
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, handle);
    for (int dx = 10; dx <= 100; dx += 10) {
        // Sent by hand with the left button among the held buttons, as in a real drag. The button
        // argument is NoButton since a move is not caused by a button.
        QMouseEvent move(QEvent::MouseMove, handle + QPoint(dx, 0), editor->mapToGlobal(handle + QPoint(dx, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor, &move);
    }
    // sliderPosition() follows the handle even while the manager's value still is 0; without this
    // check a drag that never began would also pass as "writes nothing".
    EXPECT_GT(editor->sliderPosition(), 0) << "the handle follows the mouse";
    EXPECT_EQ(changes.count(), 0) << "dragging writes nothing";
    // Released where the last move ended, at 100 pixels, so the release adds no movement of its
    // own.
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, handle + QPoint(100, 0));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(manager.value(property), editor->sliderPosition());
    EXPECT_GT(manager.value(property), 0);
}

// Each kind has its own trace, so a failure in the shared template names the widget. An ASSERT in
// the template leaves only that call, and the other kind still runs.
TEST(EditCommitRange, SlidersAndScrollBarsWriteOnceAtTheRelease) {
    {
        SCOPED_TRACE("slider");
        DragWritesOnceAtTheRelease<QtSliderFactory, QSlider>();
    }
    {
        SCOPED_TRACE("scroll bar");
        DragWritesOnceAtTheRelease<QtScrollBarFactory, QScrollBar>();
    }
}

}  // namespace EditCommit_test
