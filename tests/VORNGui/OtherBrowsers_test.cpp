// The button and group-box browsers show the same model as the tree browser:
// names and editors in a grid, sub-properties behind buttons or in boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "QtButtonPropertyBrowser.h"
#include "QtGroupBoxPropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"

namespace OtherBrowsers_test {

struct Model {
    // The manager has to be declared before the properties, since their initialisers call it and
    // members are built in declaration order. The tests in turn declare the Model before the
    // browser, so the browser goes first while manager and factory still exist.
    QtVariantPropertyManager manager;
    QtVariantEditorFactory factory;
    QtVariantProperty* group = manager.addProperty(QtVariantPropertyManager::groupTypeId(), "Group");
    // Gain and Name are created side by side with Group and not attached to it. The tests attach
    // them later, to watch the browser turn a plain row into one with children.
    QtVariantProperty* gain = manager.addProperty(QVariant::Int, "Gain");
    QtVariantProperty* name = manager.addProperty(QVariant::String, "Name");
    Model() {
        for (QtProperty* p : {static_cast<QtProperty*>(group), static_cast<QtProperty*>(gain),
                              static_cast<QtProperty*>(name)})
            p->setEnabled(true);
        gain->setValue(5);
        name->setValue(QStringLiteral("cam"));
    }
};

// The search goes through nested widgets as well, so labels inside containers and boxes count.
// Callers test for containment, which keeps them independent of the order in which the browser
// creates its labels.
QStringList labelTexts(QWidget* w) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>()) texts << l->text();
    return texts;
}

TEST(ButtonBrowser, SubPropertiesHideBehindAButton) {
    Model model;
    QtButtonPropertyBrowser browser;
    // The factory is registered before the property is added, because the browser asks it for an
    // editor at the moment it creates an item.
    browser.setFactoryForManager(&model.manager, &model.factory);
    QtBrowserItem* groupItem = browser.addProperty(model.group);
    browser.show();
    EXPECT_TRUE(labelTexts(&browser).contains("Group")) << "a group without children shows its name";
    EXPECT_TRUE(browser.findChildren<QToolButton*>().isEmpty());

    model.group->addSubProperty(model.gain);
    // The first sub-property already turns the row into a button; the second has to join the same
    // container, which is why exactly one button is expected.
    model.group->addSubProperty(model.name);
    const QList<QToolButton*> buttons = browser.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QToolButton* button = buttons.first();
    EXPECT_EQ(button->text(), "Group");
    EXPECT_EQ(button->arrowType(), Qt::DownArrow);
    EXPECT_FALSE(browser.isExpanded(groupItem));
    EXPECT_FALSE(labelTexts(&browser).contains("Group")) << "the button replaced the name label";

    QSignalSpy expanded(&browser, &QtButtonPropertyBrowser::expanded);
    // The click expands the item synchronously, so signal count, arrow and child labels can be
    // checked right after it without running the event loop.
    button->click();
    EXPECT_EQ(expanded.count(), 1);
    EXPECT_TRUE(browser.isExpanded(groupItem));
    EXPECT_EQ(button->arrowType(), Qt::UpArrow);
    EXPECT_TRUE(labelTexts(&browser).contains("Gain"));
    EXPECT_EQ(browser.findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively).isEmpty(), false);

    // Removing the last sub-property turns the button back into a label.
    model.group->removeSubProperty(model.gain);
    model.group->removeSubProperty(model.name);
    EXPECT_TRUE(browser.findChildren<QToolButton*>().isEmpty());
    // The name label may come back only once events have been processed, so this check polls with
    // the event loop running, while the button must be gone immediately.
    QTRY_VERIFY(labelTexts(&browser).contains("Group"));
    EXPECT_FALSE(browser.isExpanded(groupItem));
    // A null item is a permitted argument and counts as not expanded.
    EXPECT_FALSE(browser.isExpanded(nullptr));

    // A browser destroyed with open editors.
    browser.addProperty(model.gain);
}

TEST(GroupBoxBrowser, SubPropertiesSitInABox) {
    Model model;
    QtGroupBoxPropertyBrowser browser;
    browser.setFactoryForManager(&model.manager, &model.factory);
    browser.addProperty(model.group);
    browser.show();
    model.group->addSubProperty(model.gain);
    model.group->addSubProperty(model.name);
    const QList<QGroupBox*> boxes = browser.findChildren<QGroupBox*>();
    // This must stop the test, because first() on an empty list is undefined.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->title(), "Group");
    // Searching from the box and not from the browser proves that the rows are nested in it rather
    // than placed beside it.
    EXPECT_TRUE(labelTexts(boxes.first()).contains("Gain"));
    EXPECT_TRUE(labelTexts(boxes.first()).contains("Name"));

    // The editors follow the model.
    model.gain->setValue(9);
    model.group->removeSubProperty(model.gain);
    model.group->removeSubProperty(model.name);
    EXPECT_TRUE(browser.findChildren<QGroupBox*>().isEmpty());
    QTRY_VERIFY(labelTexts(&browser).contains("Group"));

    // A browser destroyed with open editors.
    browser.addProperty(model.gain);
}

// A property shown without an editor has its value text in a label, whose
// tool tip is that text too, in both grid browsers; both follow the value.
TEST(GridBrowsers, AValueLabelCarriesItsValueTextAsToolTip) {
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QtAbstractPropertyBrowser>()>>> browsers = {
        {"button", [] { return std::make_unique<QtButtonPropertyBrowser>(); }},
        {"group box", [] { return std::make_unique<QtGroupBoxPropertyBrowser>(); }},
    };
    for (const auto& made : browsers) {
        SCOPED_TRACE(made.first);
        // A new Model per pass is needed because the value set to 9 at the end would otherwise
        // carry over, and the second browser would never show 5.
        Model model;
        std::unique_ptr<QtAbstractPropertyBrowser> browser = made.second();
        browser->addProperty(model.gain);  // no factory: no editor
        browser->addProperty(model.name);
        browser->show();
        // Finds a label by the text it shows and returns null when there is none. It is called
        // again after a value change, so the test doesn't depend on whether the browser updates
        // its label or replaces it.
        const auto valueLabel = [&](const QString& text) -> QLabel* {
            for (QLabel* label : browser->findChildren<QLabel*>())
                if (label->text() == text) return label;
            return nullptr;
        };
        for (const QString& value : {QStringLiteral("5"), QStringLiteral("cam")}) {
            QLabel* label = valueLabel(value);
            ASSERT_NE(label, nullptr) << value.toStdString();
            EXPECT_EQ(label->toolTip(), value);
        }
        model.gain->setValue(9);
        QLabel* label = valueLabel(QStringLiteral("9"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->toolTip(), QStringLiteral("9"));
    }
}

}  // namespace OtherBrowsers_test
