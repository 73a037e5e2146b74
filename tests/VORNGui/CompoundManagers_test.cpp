// The compound managers of the variant layer: geometry with ranges and
// constraints, locale and size policy, font and colour, date and time,
// characters and cursors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <functional>
#include <memory>

#include "QtBoolPropertyManager.h"
#include "QtCharEditorFactory.h"
#include "QtCharPropertyManager.h"
#include "QtColorPropertyManager.h"
#include "QtCursorDatabase.h"
#include "QtCursorPropertyManager.h"
#include "QtDatePropertyManager.h"
#include "QtEnumPropertyManager.h"
#include "QtFontPropertyManager.h"
#include "QtIntPropertyManager.h"
#include "QtLocalePropertyManager.h"
#include "QtMetaEnumProvider.h"
#include "QtPointFPropertyManager.h"
#include "QtRectFPropertyManager.h"
#include "QtRectPropertyManager.h"
#include "QtSizeFPropertyManager.h"
#include "QtSizePolicyPropertyManager.h"
#include "QtSizePropertyManager.h"
#include "QtKeySequenceEdit.h"
#include "QtCharEdit.h"

namespace CompoundManagers_test {

// Returns the first direct sub-property with exactly this name, or null. It does not search deeper
// levels, and a misspelt name shows up as null.
QtProperty* subNamed(QtProperty* parent, const QString& name) {
    for (QtProperty* sub : parent->subProperties())
        if (sub->propertyName() == name) return sub;
    return nullptr;
}

TEST(GeometryManagers, SizeIsBoundedPerComponent) {
    QtSizePropertyManager manager;
    QtProperty* p = manager.addProperty();
    manager.setRange(p, QSize(10, 10), QSize(100, 100));
    // The spy is made after setRange, so anything that call reports about the value is not
    // counted.
    QSignalSpy values(&manager, &QtSizePropertyManager::valueChanged);
    // Width and height are bounded independently: 5 is raised to 10 and 500 is lowered to 100, and
    // the two corrections are reported as one change.
    manager.setValue(p, QSize(5, 500));
    EXPECT_EQ(manager.value(p), QSize(10, 100));
    ASSERT_EQ(values.count(), 1);
    // The sub-properties must show the bounded value, not the one that was asked for.
    EXPECT_EQ(manager.subIntPropertyManager()->value(subNamed(p, "Width")), 10);
    EXPECT_EQ(manager.subIntPropertyManager()->value(subNamed(p, "Height")), 100);

    // The widths are given the wrong way round (50 to 10) and the heights the right way (5 to 20).
    // Each component is ordered by itself, giving 10 to 50 and 5 to 20. The value 10 x 100 then
    // shrinks to 10 x 20.
    manager.setRange(p, QSize(50, 5), QSize(10, 20));
    EXPECT_EQ(manager.minimum(p), QSize(10, 5));
    EXPECT_EQ(manager.maximum(p), QSize(50, 20));
    EXPECT_EQ(p->valueText(), "10 x 20");
}

TEST(GeometryManagers, RectClipsToItsConstraint) {
    QtRectPropertyManager manager;
    QtProperty* p = manager.addProperty();
    manager.setConstraint(p, QRect(0, 0, 100, 100));
    QSignalSpy values(&manager, &QtRectPropertyManager::valueChanged);
    // The constraint ends at 100. A rectangle 10 wide at x 99 keeps 1 of its width; at 100 it
    // touches the edge and is accepted with width 0; at 101 nothing is shared, so it is refused.
    const struct {
        int x;
        QRect expected;
        bool accepted;
    } rows[] = {{99, QRect(99, 10, 1, 10), true}, {100, QRect(100, 10, 0, 10), true}, {101, QRect(), false}};
    for (const auto& row : rows) {
        // Each row starts from the same small rectangle, and the spy is cleared afterwards so that
        // this reset is not counted.
        manager.setValue(p, QRect(0, 0, 1, 1));
        values.clear();
        manager.setValue(p, QRect(row.x, 10, 10, 10));
        if (row.accepted) {
            EXPECT_EQ(manager.value(p), row.expected) << row.x;
            EXPECT_EQ(values.count(), 1) << row.x;
        } else {
            // A refused rectangle leaves the old value in place and sends no signal; it is not
            // moved inside.
            EXPECT_EQ(manager.value(p), QRect(0, 0, 1, 1)) << row.x;
            EXPECT_EQ(values.count(), 0) << row.x;
        }
    }

    // "Width" keeps the rectangle inside: at x 80, width 40 moves it to 60.
    manager.setValue(p, QRect(80, 0, 10, 10));
    // The right edge may not pass 100, so a width of 40 forces x back to 100 - 40 = 60. Editing
    // the width thus changes the position, whereas setValue above cuts the size.
    manager.subIntPropertyManager()->setValue(subNamed(p, "Width"), 40);
    EXPECT_EQ(manager.value(p), QRect(60, 0, 40, 10));
    EXPECT_EQ(p->valueText(), "[(60, 0), 40 x 10]");

    // A smaller constraint shrinks and moves the value inside it.
    manager.setConstraint(p, QRect(10, 10, 20, 20));
    // The old value is (60, 0), 40 x 10. The width is cut to 20 and the height 10 still fits; x is
    // then pulled back to 30 - 20 = 10 and y raised to 10.
    EXPECT_EQ(manager.value(p), QRect(10, 10, 20, 10));
    // A null constraint lifts the limits.
    manager.setConstraint(p, QRect());
    manager.setValue(p, QRect(-5, -5, 3, 3));
    EXPECT_EQ(manager.value(p), QRect(-5, -5, 3, 3));
}

TEST(GeometryManagers, FloatingPointEqualityAndDecimals) {
    QtSizeFPropertyManager sizes;
    QtProperty* s = sizes.addProperty();
    sizes.setValue(s, QSizeF(1, 1));
    QSignalSpy values(&sizes, &QtSizeFPropertyManager::valueChanged);
    // The difference is below the relative tolerance of Qt's fuzzy comparison, about 1e-12, so it
    // counts as no change.
    sizes.setValue(s, QSizeF(1 + 1e-13, 1));
    EXPECT_EQ(values.count(), 0);
    QtPointFPropertyManager points;
    QtProperty* pt = points.addProperty();
    QSignalSpy pointValues(&points, &QtPointFPropertyManager::valueChanged);
    // Here the old coordinate is 0, where a relative comparison would see a difference however
    // small the new number is. Near zero the difference has to be judged by its absolute size.
    points.setValue(pt, QPointF(1e-13, 0));
    EXPECT_EQ(pointValues.count(), 0);
    points.setValue(pt, QPointF(1.5, 2));
    EXPECT_EQ(pt->valueText(), "(1.50, 2.00)");
    QSignalSpy decimals(&points, &QtPointFPropertyManager::decimalsChanged);
    // The number of decimals is held between 0 and 13: 20 becomes 13 and -1 becomes 0. Starting
    // from the 2 decimals shown above, both calls change something, hence two signals.
    points.setDecimals(pt, 20);
    points.setDecimals(pt, -1);
    ASSERT_EQ(decimals.count(), 2);
    EXPECT_EQ(decimals.at(0).at(1).toInt(), 13);
    EXPECT_EQ(points.decimals(pt), 0);

    QtRectFPropertyManager rects;
    QtProperty* r = rects.addProperty();
    rects.setConstraint(r, QRectF(0, 0, 100, 100));
    rects.setValue(r, QRectF(99.5, 0, 10, 10));
    // The floating-point rectangle is clipped like the integer one: from 99.5 only 0.5 of the
    // width fits below 100.
    EXPECT_EQ(rects.value(r), QRectF(99.5, 0, 0.5, 10));
}

TEST(LocaleManager, LanguageChangeReplacesTheCountries) {
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    ASSERT_NE(provider, nullptr);
    // The table comes from Qt's own locale data.
    QStringList expected;
    for (int l = QLocale::C; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        // For a language without data of its own, QLocale falls back to another locale and reports
        // that one's language. The comparison drops such entries, and a language with no countries
        // is left out too.
        if (QLocale(language).language() == language && !QLocale::countriesForLanguage(language).isEmpty())
            expected << QLocale::languageToString(language);
    }
    expected.removeDuplicates();
    QStringList names = provider->languageEnumNames();
    // The check runs one way: each expected name must be offered, while additional names in the
    // provider's list do not fail it.
    for (const QString& name : qAsConst(expected)) EXPECT_TRUE(names.contains(name)) << name.toStdString();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);

    QtLocalePropertyManager manager;
    QtProperty* p = manager.addProperty();
    QtProperty* language = subNamed(p, "Language");
    QtProperty* country = subNamed(p, "Country");
    ASSERT_TRUE(language && country);

    QSignalSpy values(&manager, &QtLocalePropertyManager::valueChanged);
    const QLocale swiss(QLocale::German, QLocale::Switzerland);
    manager.setValue(p, swiss);
    EXPECT_EQ(manager.value(p), swiss);
    // The list of countries depends on the language, so the country index has a meaning only
    // together with the language it was looked up for.
    EXPECT_EQ(manager.subEnumPropertyManager()->enumNames(country), provider->countryEnumNames(QLocale::German));
    int langIdx = -1, countryIdx = -1;
    provider->localeToIndex(QLocale::German, QLocale::Switzerland, &langIdx, &countryIdx);
    EXPECT_EQ(manager.subEnumPropertyManager()->value(country), countryIdx);
    // A new language whose country is not its first: the first country's
    // locale, then the requested one twice.
    ASSERT_NE(countryIdx, 0);
    // The count is asserted because the next checks read signals 0 to 2. It also depends on
    // Switzerland not being the first German entry, or the intermediate locale would equal the
    // requested one.
    ASSERT_EQ(values.count(), 3);
    QLocale::Country firstCountry = QLocale::AnyCountry;
    // The language is already known here, so null is passed for that output; the provider has to
    // accept a missing output pointer.
    provider->indexToLocale(langIdx, 0, nullptr, &firstCountry);
    EXPECT_EQ(values.at(0).at(1).value<QLocale>(), QLocale(QLocale::German, firstCountry));
    EXPECT_EQ(values.at(1).at(1).value<QLocale>(), swiss);
    EXPECT_EQ(values.at(2).at(1).value<QLocale>(), swiss);
    // The same language, another country: only the country changes.
    values.clear();
    // The names are saved before the change to show that moving from Switzerland to Austria leaves
    // the German country list as it was.
    const QStringList countriesBefore = manager.subEnumPropertyManager()->enumNames(country);
    manager.setValue(p, QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(manager.subEnumPropertyManager()->enumNames(country), countriesBefore);
    manager.setValue(p, swiss);
    EXPECT_EQ(p->valueText(), QStringLiteral("German, Switzerland"));

    // Choosing another language through the sub-property.
    int frenchIdx = -1;
    provider->localeToIndex(QLocale::French, QLocale::France, &frenchIdx, nullptr);
    // This is the path a user's edit takes: the change starts in the sub-property, and both the
    // locale and the list of countries must follow it.
    manager.subEnumPropertyManager()->setValue(language, frenchIdx);
    EXPECT_EQ(manager.value(p).language(), QLocale::French);
    EXPECT_EQ(manager.subEnumPropertyManager()->enumNames(country), provider->countryEnumNames(QLocale::French));

    // Edge lookups.
    QLocale::Language l;
    QLocale::Country c;
    // No language has this index. Both variables are uninitialised, so the provider has to write
    // both outputs even when the lookup fails.
    provider->indexToLocale(100000, 0, &l, &c);
    EXPECT_EQ(l, QLocale::C);
    EXPECT_EQ(c, QLocale::AnyCountry);
}

TEST(SizePolicyManager, KeyNamesAndStretches) {
    QtSizePolicyPropertyManager manager;
    QtProperty* p = manager.addProperty();
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHorizontalStretch(1);
    sp.setVerticalStretch(2);
    QSignalSpy values(&manager, &QtSizePolicyPropertyManager::valueChanged);
    manager.setValue(p, sp);
    // The second call passes an equal policy and must not send another signal.
    manager.setValue(p, sp);
    EXPECT_EQ(values.count(), 1);
    // The text lists the horizontal policy, the vertical policy, the horizontal stretch and the
    // vertical stretch, in that order.
    EXPECT_EQ(p->valueText(), "[Preferred, Fixed, 1, 2]");
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    // The index is a position in the provider's table and need not equal the enum value, so the
    // check goes there and back.
    EXPECT_EQ(provider->indexToSizePolicy(provider->sizePolicyToIndex(QSizePolicy::Fixed)), QSizePolicy::Fixed);
    // QSizePolicy takes stretch factors from 0 to 255, so 200 must pass through the sub-property
    // unchanged.
    manager.subIntPropertyManager()->setValue(subNamed(p, "Vertical Stretch"), 200);
    EXPECT_EQ(manager.value(p).verticalStretch(), 200);
}

TEST(FontManager, SubPropertiesFollowTheFont) {
    QtFontPropertyManager manager;
    QtProperty* p = manager.addProperty();
    QtProperty* bold = subNamed(p, "Bold");
    QtProperty* size = subNamed(p, "Point Size");
    ASSERT_TRUE(bold && size);
    // QFont calls a weight bold when it is above Medium, which is 57, so 57 and 58 lie on the two
    // sides of the limit. The order of the rows makes the flag change in both directions.
    const struct {
        int weight;
        bool bold;
    } rows[] = {{57, false}, {58, true}, {63, true}, {50, false}, {75, true}};
    for (const auto& row : rows) {
        // The current font is copied so that only the weight differs in each round.
        QFont f = manager.value(p);
        f.setWeight(row.weight);
        manager.setValue(p, f);
        EXPECT_EQ(manager.subBoolPropertyManager()->value(bold), row.bold) << row.weight;
    }
    QFont f = manager.value(p);
    f.setWeight(63);
    manager.setValue(p, f);
    // Weight 63 already shows as bold. Switching the flag off stores the normal weight 50, and
    // switching it on stores 75: the earlier 63 does not come back after an edit of the flag.
    manager.subBoolPropertyManager()->setValue(bold, false);
    EXPECT_EQ(manager.value(p).weight(), 50);
    manager.subBoolPropertyManager()->setValue(bold, true);
    EXPECT_EQ(manager.value(p).weight(), 75);

    manager.subIntPropertyManager()->setValue(size, 17);
    EXPECT_EQ(manager.value(p).pointSize(), 17);
    EXPECT_EQ(p->valueText(), QStringLiteral("[%1, 17]").arg(manager.value(p).family()));

    // Several font-database changes in a row refresh the families once.
    // (one zero-delay timer, started once, runs the refresh).
    for (int i = 0; i < 3; ++i) emit qApp->fontDatabaseChanged();
    // The event loop has not run since the signals were sent, so the zero-delay timer is still
    // pending and a spy can be attached before it fires.
    const QList<QTimer*> timers = manager.findChildren<QTimer*>();
    // Three separate timers would mean three refreshes; the assertion also makes first() valid.
    ASSERT_EQ(timers.size(), 1);
    QSignalSpy refreshes(timers.first(), &QTimer::timeout);
    // QTRY_COMPARE runs the event loop until the count is reached or its time is up.
    QTRY_COMPARE(refreshes.count(), 1);
    // Another pass through the event loop gives a repeating or restarted timer the chance to fire
    // again before the count is checked once more.
    QApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(manager.subEnumPropertyManager()->enumNames(subNamed(p, "Family")),
              QFontDatabase().families());
}

TEST(ColorManager, SubPropertiesFollowTheColour) {
    QtColorPropertyManager manager;
    QtProperty* p = manager.addProperty();
    QSignalSpy values(&manager, &QtColorPropertyManager::valueChanged);
    manager.setValue(p, QColor(255, 0, 0));
    // An equal colour is not a change, so the count stays at 1.
    manager.setValue(p, QColor(255, 0, 0));
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(p->valueText(), "[255, 0, 0] (255)");
    EXPECT_EQ(manager.subIntPropertyManager()->value(subNamed(p, "Red")), 255);
    // Changing alpha by itself must leave red, green and blue as they were.
    manager.subIntPropertyManager()->setValue(subNamed(p, "Alpha"), 128);
    EXPECT_EQ(manager.value(p), QColor(255, 0, 0, 128));
    EXPECT_FALSE(p->valueIcon().isNull());
}

TEST(CursorTable, ValuesAndShapes) {
    QtCursorDatabase* db = qtCursorDatabase();
    // The values are positions in the database's list, not Qt::CursorShape numbers. Position 7 is
    // SizeFDiagCursor, whose enum value is 8, and 15 is OpenHandCursor, whose enum value is 17, so
    // a plain cast between the two would pick the wrong shape.
    const struct {
        int value;
        Qt::CursorShape shape;
        const char* name;
    } rows[] = {{0, Qt::ArrowCursor, "Arrow"},           {7, Qt::SizeFDiagCursor, "Size Backslash"},
                {8, Qt::SizeBDiagCursor, "Size Slash"},  {10, Qt::BlankCursor, "Blank"},
                {15, Qt::OpenHandCursor, "Open Hand"},   {16, Qt::ClosedHandCursor, "Closed Hand"},
                {17, Qt::WhatsThisCursor, "What's This"}, {18, Qt::BusyCursor, "Busy"}};
    // The 19 names take the values 0 to 18, and the last row of the table checks the end of that
    // list.
    EXPECT_EQ(db->cursorShapeNames().size(), 19);
    for (const auto& row : rows) {
        EXPECT_EQ(db->valueToCursor(row.value).shape(), row.shape) << row.name;
        EXPECT_EQ(db->cursorToValue(QCursor(row.shape)), row.value) << row.name;
        EXPECT_EQ(db->cursorToShapeName(QCursor(row.shape)).toStdString(), row.name);
        // Blank is the one row expected to have no icon; each other row must have one.
        EXPECT_EQ(db->cursorToShapeIcon(QCursor(row.shape)).isNull(), row.shape == Qt::BlankCursor) << row.name;
    }
    // A shape outside the list is reported as -1, which callers must not use as a position.
    EXPECT_EQ(db->cursorToValue(QCursor(Qt::DragCopyCursor)), -1);

    QtCursorPropertyManager manager;
    QtProperty* p = manager.addProperty();
    QSignalSpy values(&manager, &QtCursorPropertyManager::valueChanged);
    // A new property already holds the arrow, so setting it again changes nothing.
    manager.setValue(p, QCursor(Qt::ArrowCursor));
    EXPECT_EQ(values.count(), 0);
    manager.setValue(p, QCursor(Qt::SizeFDiagCursor));
    EXPECT_EQ(p->valueText(), "Size Backslash");
}

TEST(DateManager, RangeOrderAndBounds) {
    QtDatePropertyManager manager;
    QtProperty* p = manager.addProperty();
    // The dates are passed latest first and have to be put in order, not refused.
    manager.setRange(p, QDate(2020, 12, 31), QDate(2020, 1, 1));
    EXPECT_EQ(manager.minimum(p), QDate(2020, 1, 1));
    EXPECT_EQ(manager.maximum(p), QDate(2020, 12, 31));
    manager.setValue(p, QDate(2020, 6, 1));
    QStringList log;
    // The handlers write to one log, since separate spies would give counts but not the order of
    // signals from different sources. They are connected after the setup, so the log starts empty.
    QObject::connect(&manager, &QtDatePropertyManager::rangeChanged,
                     [&](QtProperty*, const QDate&, const QDate&) { log << "rangeChanged"; });
    QObject::connect(&manager, &QtAbstractPropertyManager::propertyChanged,
                     [&](QtProperty*) { log << "propertyChanged"; });
    QObject::connect(&manager, &QtDatePropertyManager::valueChanged,
                     [&](QtProperty*, const QDate& d) { log << d.toString(Qt::ISODate); });
    // The value, 1 June, lies beyond the new maximum and is pulled back to 1 March. Listeners hear
    // of the new range before the new value, so they can already take a value inside the new
    // limits.
    manager.setMaximum(p, QDate(2020, 3, 1));
    EXPECT_EQ(log, (QStringList{"rangeChanged", "propertyChanged", "2020-03-01"}));
    log.clear();
    manager.setValue(p, QDate(2021, 1, 1));  // the bound is the value already
    EXPECT_TRUE(log.isEmpty());
    // A minimum later than the maximum takes the maximum along, so the range shrinks to one day
    // instead of turning round.
    manager.setMinimum(p, QDate(2022, 1, 1));
    EXPECT_EQ(manager.maximum(p), QDate(2022, 1, 1));
}

TEST(KeySequenceEdit, FifthKeyStartsANewSequence) {
    QtKeySequenceEdit edit;
    QSignalSpy changes(&edit, &QtKeySequenceEdit::keySequenceChanged);
    // Modifier keys pressed alone must neither start a sequence nor send a signal.
    QTest::keyClick(&edit, Qt::Key_Shift);
    QTest::keyClick(&edit, Qt::Key_Control);
    EXPECT_EQ(changes.count(), 0);
    // Four key presses fill a QKeySequence, which holds no more than that. The next key therefore
    // replaces the whole sequence instead of being dropped.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D}) QTest::keyClick(&edit, key, Qt::ControlModifier);
    EXPECT_EQ(edit.keySequence().count(), 4);
    QTest::keyClick(&edit, Qt::Key_E);
    EXPECT_EQ(edit.keySequence(), QKeySequence(Qt::Key_E));
}

TEST(CharEdit, TakesOnePrintableCharacter) {
    QtCharEdit edit;
    QSignalSpy changes(&edit, &QtCharEdit::valueChanged);
    // Without Shift the key event carries the lower-case letter, so the value is "x" although the
    // key is named Key_X.
    QTest::keyClick(&edit, Qt::Key_X, Qt::NoModifier);
    EXPECT_EQ(edit.value(), QChar('x'));
    // The same character again is no change, and Tab is not taken as a character, so the total
    // stays at one signal.
    QTest::keyClick(&edit, Qt::Key_X, Qt::NoModifier);
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(changes.count(), 1);
}

// Opens the context menu of the editor's line edit, notes its entries (text
// and enabled state) and triggers the first one or just closes the menu.
QList<QPair<QString, bool>> contextMenuOf(QWidget* edit, bool triggerFirst) {
    QLineEdit* line = edit->findChild<QLineEdit*>();
    QList<QPair<QString, bool>> entries;
    // An editor without a line edit gives an empty list, which the caller turns into a failure.
    if (!line) return entries;
    QTimer poll;
    // The entries must be collected before sendEvent returns, while the menu is open and running
    // its own event loop. The timer fires inside that loop, which is why it is started before the
    // event is sent.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The menu may not be up yet at this tick; the next one tries again.
        if (!menu) return;
        // Stopping the timer first keeps a later tick from reading the same menu twice.
        poll.stop();
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) entries << qMakePair(action->text(), action->isEnabled());
        if (triggerFirst) menu->actions().first()->trigger();
        // trigger() runs the action but does not close the menu, so it is closed here in both
        // cases and control goes back to sendEvent.
        menu->close();
    });
    poll.start(5);
    // The event needs the same point twice, in the line edit's own coordinates and in screen
    // coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), line->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(line, &event);
    return entries;
}

// The key-capturing editors' menus lead with their clear entry, enabled only
// when there is something to clear, and show no shortcut texts; the entry
// clears the editor and reports it once.
TEST(KeyCaptureEdits, ContextMenuLeadsWithAClearEntry) {
    // Holds what differs between the two editors, so that the same steps run on both: how to
    // create one, give it content and ask whether it is empty.
    struct Case {
        QString entry;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> fill;
        std::function<bool(QWidget*)> isEmpty;
        // The signals have different argument types, so they are kept as SIGNAL() strings, a form
        // that QSignalSpy accepts for either editor.
        const char* changed;
    };
    const Case cases[] = {
        {"Clear Char", [] { return new QtCharEdit; },
         [](QWidget* w) { static_cast<QtCharEdit*>(w)->setValue(QChar('x')); },
         [](QWidget* w) { return static_cast<QtCharEdit*>(w)->value().isNull(); }, SIGNAL(valueChanged(QChar))},
        {"Clear Shortcut", [] { return new QtKeySequenceEdit; },
         [](QWidget* w) { static_cast<QtKeySequenceEdit*>(w)->setKeySequence(QKeySequence(Qt::CTRL + Qt::Key_K)); },
         [](QWidget* w) { return static_cast<QtKeySequenceEdit*>(w)->keySequence().isEmpty(); },
         SIGNAL(keySequenceChanged(QKeySequence))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // The editor has no parent, so this pointer owns it and deletes it at the end of each
        // round.
        std::unique_ptr<QWidget> edit(c.make());
        edit->show();
        const auto emptyMenu = contextMenuOf(edit.get(), false);
        ASSERT_FALSE(emptyMenu.isEmpty());
        EXPECT_EQ(emptyMenu.first(), qMakePair(c.entry, false));
        // Qt separates an entry's text from its shortcut text with a tab, so a tab here would mean
        // that a shortcut is shown.
        for (const auto& e : emptyMenu) EXPECT_FALSE(e.first.contains(QLatin1Char('\t'))) << e.first.toStdString();

        c.fill(edit.get());
        // The spy is attached after the editor is filled, so the one signal counted below can come
        // only from the clear entry.
        QSignalSpy changes(edit.get(), c.changed);
        const auto fullMenu = contextMenuOf(edit.get(), true);
        ASSERT_FALSE(fullMenu.isEmpty());
        EXPECT_EQ(fullMenu.first(), qMakePair(c.entry, true));
        EXPECT_TRUE(c.isEmpty(edit.get()));
        EXPECT_EQ(changes.count(), 1);
    }
}

}  // namespace CompoundManagers_test
