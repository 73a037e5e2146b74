/*
 * Keeps m_colors and the swatch rows in step by index: colour i belongs to row i, and the signal
 * mapper turns a swatch's change into that row number. Each change to the list ends in
 * colorsChanged with the whole list. A colour must be in m_colors before addColorToMapper builds
 * its row.
 */
#include "ColorListingWidget.h"

#include <QSignalMapper>

#include "ColorViewerDialog.h"

ColorListingWidget::ColorListingWidget(QWidget* parent)
    : WidgetAbstractContainer(parent), m_colorMapper(new QSignalMapper) {
    connect(this, &WidgetAbstractContainer::removed, this, &ColorListingWidget::on_removeColorFromList);
    connect(m_colorMapper, &QSignalMapper::mappedInt, this, &ColorListingWidget::on_singleColorChanged);
}

// The mapper was created without a parent, so it has to be deleted by hand.
ColorListingWidget::~ColorListingWidget() { delete m_colorMapper; }

void ColorListingWidget::setListOfColors(const QList<QColor>& colours) {
    // The old rows go before the list is replaced, so new rows start at 0 and match their indexes.
    removeAllWidgetsFromList();
    m_colors = colours;
    for (int i = 0; i < m_colors.size(); ++i) addColorToMapper(i);
    emit colorsChanged(m_colors);
}

void ColorListingWidget::addColorToMapper(int i) {
    auto* swatch = new ColorViewerDialog;
    swatch->setTransparencyMode(ColorViewerWidget::AllAlpha);
    swatch->setColor(m_colors.value(i));
    m_colorMapper->setMapping(swatch, i);
    // Connected after setColor, so the starting colour is not reported as an edit.
    connect(swatch, &ColorViewerWidget::colorChanged, m_colorMapper, QOverload<>::of(&QSignalMapper::map));
    appendWidgetToList(swatch);
    setRowHeight(rowCount() - 1, 22);
}

void ColorListingWidget::on_appendWidgetToList() {
    m_colors.append(Qt::black);
    addColorToMapper(m_colors.size() - 1);
    emit colorsChanged(m_colors);
}

// Swaps the colours and leaves the widgets in place, so the row mappings stay right. m_colors is
// not written here: it follows through the swatches' colorChanged signals.
void ColorListingWidget::switchWidgetsPlaces(int a, int b) {
    auto* first = qobject_cast<ColorViewerDialog*>(getListWidget(a));
    auto* second = qobject_cast<ColorViewerDialog*>(getListWidget(b));
    if (!first || !second) return;
    const QColor former = first->color();
    first->setColor(second->color());
    second->setColor(former);
    emit colorsChanged(m_colors);
}

void ColorListingWidget::on_singleColorChanged(int row) {
    auto* swatch = qobject_cast<ColorViewerDialog*>(getListWidget(row));
    if (!swatch || row >= m_colors.size()) return;
    m_colors[row] = swatch->color();
    emit colorsChanged(m_colors);
}

// The swatches below a removed row move up one row: their edits follow them.
void ColorListingWidget::on_removeColorFromList(int i) {
    if (i >= 0 && i < m_colors.size()) m_colors.removeAt(i);
    // With three colours and row 1 removed, the last swatch would still report row 2, past the end
    // of the list, until it is mapped to 1.
    for (int row = 0; row < rowCount(); ++row)
        if (QWidget* swatch = getListWidget(row)) m_colorMapper->setMapping(swatch, row);
    emit colorsChanged(m_colors);
}

void ColorListingWidget::on_ListOfColorsChanged() { emit colorsChanged(m_colors); }
