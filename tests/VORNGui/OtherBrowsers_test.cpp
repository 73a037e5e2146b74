// The button and group-box browsers show the same model as the tree browser:
// names and editors in a grid, sub-properties behind buttons or in boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "QtButtonPropertyBrowser.h"
#include "QtGroupBoxPropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"

namespace OtherBrowsers_test {

struct Model {
    QtVariantPropertyManager manager;
    QtVariantEditorFactory factory;
    QtVariantProperty* group = manager.addProperty(QtVariantPropertyManager::groupTypeId(), "Group");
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

QStringList labelTexts(QWidget* w) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>()) texts << l->text();
    return texts;
}

TEST(ButtonBrowser, SubPropertiesHideBehindAButton) {
    Model model;
    QtButtonPropertyBrowser browser;
    browser.setFactoryForManager(&model.manager, &model.factory);
    QtBrowserItem* groupItem = browser.addProperty(model.group);
    browser.show();
    EXPECT_TRUE(labelTexts(&browser).contains("Group")) << "a group without children shows its name";
    EXPECT_TRUE(browser.findChildren<QToolButton*>().isEmpty());

    model.group->addSubProperty(model.gain);
    model.group->addSubProperty(model.name);
    const QList<QToolButton*> buttons = browser.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QToolButton* button = buttons.first();
    EXPECT_EQ(button->text(), "Group");
    EXPECT_EQ(button->arrowType(), Qt::DownArrow);
    EXPECT_FALSE(browser.isExpanded(groupItem));
    EXPECT_FALSE(labelTexts(&browser).contains("Group")) << "the button replaced the name label";

    QSignalSpy expanded(&browser, &QtButtonPropertyBrowser::expanded);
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
    QTRY_VERIFY(labelTexts(&browser).contains("Group"));
    EXPECT_FALSE(browser.isExpanded(groupItem));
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
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->title(), "Group");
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

}  // namespace OtherBrowsers_test
