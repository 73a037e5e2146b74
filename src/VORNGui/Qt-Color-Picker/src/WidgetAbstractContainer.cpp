/*
 * Keeps a list of widgets in step with the rows of a table and routes each row's buttons through
 * three signal mappers. A click reaches a mapper, which hands back the row's widget; its index in
 * m_widgets is then the row to move or remove. Appending and removing keep "Move Up" disabled in
 * the first row and "Move Down" disabled in the last. Creating and exchanging rows is left to the
 * subclass.
 */
#include "WidgetAbstractContainer.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalMapper>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The mappers are created without a parent, so the destructor has to delete them.
WidgetAbstractContainer::WidgetAbstractContainer(QWidget* parent)
    : QWidget(parent), m_up(new QSignalMapper), m_down(new QSignalMapper), m_remove(new QSignalMapper) {
    connect(m_up, &QSignalMapper::mappedWidget, this, &WidgetAbstractContainer::on_mapperWidgetSetUp);
    connect(m_down, &QSignalMapper::mappedWidget, this, &WidgetAbstractContainer::on_mapperWidgetSetDown);
    connect(m_remove, &QSignalMapper::mappedWidget, this, &WidgetAbstractContainer::on_mapperWidgetSetRemove);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Column 0 holds the widget, 1 "Move Up", 2 "Move Down" and 3 "Remove"; button() relies on
    // these numbers.
    m_table = new QTableWidget(0, 4, this);
    m_table->setColumnWidth(0, 128);
    for (int c = 1; c < 4; ++c) m_table->setColumnWidth(c, 24);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    layout->addWidget(m_table);
    auto* add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), tr("Add New"), this);
    // The call is made at click time, when the subclass's override of this pure virtual is in
    // place.
    connect(add, &QPushButton::clicked, this, [this]() { on_appendWidgetToList(); });
    layout->addWidget(add);
}

WidgetAbstractContainer::~WidgetAbstractContainer() {
    delete m_up;
    delete m_down;
    delete m_remove;
}

QWidget* WidgetAbstractContainer::addNewMapperWidgetButton(QWidget* w, QSignalMapper* mapper, QString iconName,
                                                           QString text, QString toolTip) const {
    auto* b = new QToolButton;
    b->setIcon(QIcon::fromTheme(iconName));
    b->setText(text);
    b->setToolTip(toolTip.isNull() ? b->text() : toolTip);
    connect(b, &QToolButton::clicked, mapper, QOverload<>::of(&QSignalMapper::map));
    // The button is tied to the widget, not to a row number, so it stays right when earlier rows
    // are removed.
    mapper->setMapping(b, w);
    return b;
}

QWidget* WidgetAbstractContainer::button(int row, int column) const { return m_table->cellWidget(row, column); }

void WidgetAbstractContainer::appendWidgetToList(QWidget* w) {
    const int n = m_table->rowCount();
    m_table->insertRow(n);
    QWidget* up = addNewMapperWidgetButton(w, m_up, QStringLiteral("go-up"), tr("Move Up"), tr("Move Up"));
    QWidget* down = addNewMapperWidgetButton(w, m_down, QStringLiteral("go-down"), tr("Move Down"), tr("Move Down"));
    QWidget* remove = addNewMapperWidgetButton(w, m_remove, QStringLiteral("list-remove"), tr("Remove"), tr("Remove"));
    // The new row is the last one, so the row before it, if there is one, can now move down. A
    // single row has both buttons disabled.
    if (n == 0)
        up->setEnabled(false);
    else if (QWidget* previousDown = button(n - 1, 2))
        previousDown->setEnabled(true);
    down->setEnabled(false);
    // The table takes ownership of cell widgets, so removing a row also disposes of w.
    m_table->setCellWidget(n, 0, w);
    m_table->setCellWidget(n, 1, up);
    m_table->setCellWidget(n, 2, down);
    m_table->setCellWidget(n, 3, remove);
    m_widgets.append(w);
}

// Does not emit removed() for the rows it drops.
void WidgetAbstractContainer::removeAllWidgetsFromList() {
    m_widgets.clear();
    while (m_table->rowCount() > 0) m_table->removeRow(0);
}

QWidget* WidgetAbstractContainer::getListWidget(int i) const {
    return i >= 0 && i < m_widgets.size() ? m_widgets[i] : nullptr;
}

void WidgetAbstractContainer::setRowHeight(int row, int height) { m_table->setRowHeight(row, height); }

void WidgetAbstractContainer::on_removeWidgetFromList(int i) {
    // Also catches the -1 that indexOf gives for a widget not in the list.
    if (i < 0 || i >= m_widgets.size()) return;
    m_widgets.removeAt(i);
    m_table->removeRow(i);
    const int rows = m_table->rowCount();
    // rows is the count after removal, so i == rows means the last row went: removing row 2 of
    // three leaves rows at 2 and disables "Move Down" in row 1.
    if (i > 0 && i == rows) {
        if (QWidget* down = button(rows - 1, 2)) down->setEnabled(false);
    } else if (i == 0 && rows > 0) {
        if (QWidget* up = button(0, 1)) up->setEnabled(false);
    }
    // Sent once the row is gone, so i is its former index.
    emit removed(i);
}

void WidgetAbstractContainer::on_mapperWidgetSetUp(QWidget* w) {
    const int i = m_widgets.indexOf(w);
    // Only the subclass's method does the exchange; m_widgets is not reordered here.
    if (i >= 1) switchWidgetsPlaces(i, i - 1);
}

void WidgetAbstractContainer::on_mapperWidgetSetDown(QWidget* w) {
    const int i = m_widgets.indexOf(w);
    if (i >= 0 && i + 1 < m_widgets.size()) switchWidgetsPlaces(i, i + 1);
}

void WidgetAbstractContainer::on_mapperWidgetSetRemove(QWidget* w) { on_removeWidgetFromList(m_widgets.indexOf(w)); }
