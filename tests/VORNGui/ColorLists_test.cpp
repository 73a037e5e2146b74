// Colour lists: rows and their buttons, moving and removing rows with the
// colour list in step (also for a swatch below a removed row), the swatch
// bound to a colour variable and the delegate of colour-valued cells.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>

#include "ColorListController.h"
#include "ColorListingWidget.h"
#include "ColorRefContainer.h"
#include "ColorViewerContainerDialog.h"
#include "ColorViewerDialog.h"
#include "VNSlider.h"

namespace ColorLists_test {

// Returns the widget in a table cell. The tests use column 1 as the up button, 2 as down and 3 as
// remove. Callers cast the result statically, so a change in the order of the columns must be
// carried over to them.
QWidget* cell(ColorListingWidget& list, int row, int column) { return list.table()->cellWidget(row, column); }

TEST(ColorLists, AddMoveAndRemoveRows) {
    ColorListingWidget list;
    QSignalSpy changed(&list, &ColorListingWidget::colorsChanged);
    list.on_appendWidgetToList();
    ASSERT_EQ(list.rowCount(), 1);
    // A single row is both first and last, so it can move neither up nor down.
    EXPECT_FALSE(cell(list, 0, 1)->isEnabled());
    EXPECT_FALSE(cell(list, 0, 2)->isEnabled());
    EXPECT_EQ(changed.last()[0].value<QList<QColor>>(), QList<QColor>{QColor(Qt::black)});

    // The new list replaces the rows already there: the appended black row is gone and the count
    // is 3, not 4.
    list.setListOfColors({Qt::red, Qt::green, Qt::blue});
    ASSERT_EQ(list.rowCount(), 3);
    // click() does nothing on a disabled button, so this also needs the middle row's up button to
    // be enabled.
    static_cast<QToolButton*>(cell(list, 1, 1))->click();  // middle row up
    EXPECT_EQ(list.colors(), (QList<QColor>{Qt::green, Qt::red, Qt::blue}));
    EXPECT_EQ(changed.last()[0].value<QList<QColor>>(), list.colors());
    // The buttons belong to positions, not to colours: after the swap the row now on top must have
    // its up button disabled, and the one that left the top must have it enabled.
    EXPECT_FALSE(cell(list, 0, 1)->isEnabled());
    EXPECT_TRUE(cell(list, 1, 1)->isEnabled());
    EXPECT_FALSE(cell(list, 2, 2)->isEnabled());

    const int before = changed.count();
    // Valid rows are 0 to 2, so -1 and 3 lie just outside each end. Both are ignored without a
    // signal.
    list.on_removeWidgetFromList(-1);
    list.on_removeWidgetFromList(3);
    EXPECT_EQ(changed.count(), before);
    static_cast<QToolButton*>(cell(list, 2, 3))->click();  // remove the last
    // Two rows remain, so row 1 has become the last and loses its down button.
    EXPECT_FALSE(cell(list, 1, 2)->isEnabled());
    list.setListOfColors({Qt::red, Qt::green, Qt::blue});
    static_cast<QToolButton*>(cell(list, 0, 3))->click();  // remove the first
    EXPECT_FALSE(cell(list, 0, 1)->isEnabled());
    EXPECT_EQ(list.colors(), (QList<QColor>{Qt::green, Qt::blue}));
    // The swatch that moved up edits its new row.
    static_cast<ColorViewerDialog*>(list.getListWidget(1))->setColor(Qt::yellow);
    // The swatch now in row 1 was made for row 2. Had it kept the old index, its change would miss
    // the two-entry list and blue would still be there.
    EXPECT_EQ(list.colors(), (QList<QColor>{Qt::green, Qt::yellow}));

    // Clearing the list also sends the signal, with an empty list, so listeners learn that no
    // colours are left.
    list.setListOfColors({});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(changed.last()[0].value<QList<QColor>>().isEmpty());
}

TEST(ColorLists, ReferenceSwatchWritesThrough) {
    // The swatch holds a pointer to this variable, so the variable is declared first and outlives
    // it.
    QColor variable(Qt::cyan);
    ColorRefContainer swatch(&variable);
    swatch.displayColorDialog();
    swatch.colorDialog()->setColor(Qt::magenta);
    // The variable changes while the dialog is still open, without an accept; the rejection below
    // has to write the opening colour back through the same pointer.
    EXPECT_EQ(variable.rgba(), QColor(Qt::magenta).rgba());
    swatch.colorDialog()->reject();
    EXPECT_EQ(variable.rgba(), QColor(Qt::cyan).rgba());
}

TEST(ColorLists, DelegateEditsColourCells) {
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), QVariant::fromValue(QColor(Qt::red)));
    model.setData(model.index(0, 1), QStringLiteral("not a colour at all"));
    ColorListController delegate;
    QStyleOptionViewItem option;
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)), QSize(24, 16));
    // The editors are created as children of this widget and are deleted with it. It is declared
    // after the delegate and the model, so it goes before them.
    QWidget parent;
    QWidget* editor = delegate.createEditor(&parent, option, model.index(0, 0));
    auto* dialog = qobject_cast<ColorViewerContainerDialog*>(editor);
    ASSERT_NE(dialog, nullptr);
    delegate.setEditorData(editor, model.index(0, 0));
    EXPECT_EQ(dialog->getWheelColor().rgba(), QColor(Qt::red).rgba());
    // No view is present to answer commitData, so this connection does the view's part and writes
    // the editor's data to the model. The model can then turn blue only if the delegate emits
    // commitData when the dialog's colour changes.
    QObject::connect(&delegate, &QAbstractItemDelegate::commitData,
                     [&](QWidget* w) { delegate.setModelData(w, &model, model.index(0, 0)); });
    dialog->setColor(Qt::blue);
    EXPECT_EQ(model.data(model.index(0, 0)).value<QColor>().rgba(), QColor(Qt::blue).rgba());
    // The cell holding text must get some other editor; the cast gives null for anything but the
    // colour dialog.
    QWidget* textEditor = delegate.createEditor(&parent, option, model.index(0, 1));
    EXPECT_EQ(qobject_cast<ColorViewerContainerDialog*>(textEditor), nullptr);
}

// Takes the seven characters of "#rrggbb" after "background: ". Without that text the colour is
// invalid, and its blue() of 0 fails the check near the blue end.
QColor handleColour(const VNSlider& slider) {
    const QString sheet = slider.styleSheet();
    const int at = sheet.indexOf(QStringLiteral("background: "));
    return at < 0 ? QColor() : QColor(sheet.mid(at + 12, 7));
}

TEST(ColorLists, GradientHandleSlider) {
    VNSlider slider;
    slider.setRange(0, 100);
    slider.setValue(30);
    EXPECT_TRUE(slider.styleSheet().isEmpty());  // no colours yet
    // Setting the colours has to build the sheet by itself, since the slider's value does not
    // change here.
    slider.setColor(Qt::red, Qt::blue);
    EXPECT_TRUE(slider.styleSheet().startsWith("QSlider::handle:horizontal{"));
    slider.setValue(0);
    EXPECT_GE(handleColour(slider).red(), 250);
    EXPECT_LE(handleColour(slider).blue(), 5);
    slider.setValue(50);
    // Halfway from red to blue, red is about 255 / 2. The margin of 3 allows for sampling the
    // gradient at a pixel column and not at the exact position.
    EXPECT_NEAR(handleColour(slider).red(), 127, 3);
    slider.setValue(100);  // column 99: nearly blue
    const QColor last = handleColour(slider);
    EXPECT_GE(last.blue(), 250);
    // Minimum equal to maximum leaves no span to divide by when the position is worked out. The
    // range change also moves the value from 100 to 5, and the handle must still keep its colour.
    slider.setRange(5, 5);  // an empty range keeps the last look
    EXPECT_EQ(handleColour(slider), last);
}

}  // namespace ColorLists_test
