// A list of colours, one swatch row each; the colour list follows the rows
// through adding, moving, removing and each swatch's own edits.
#ifndef VORNGUI_COLORLISTINGWIDGET_H
#define VORNGUI_COLORLISTINGWIDGET_H

#include <QColor>
#include <QList>

#include "WidgetAbstractContainer.h"

class QSignalMapper;

class ColorListingWidget : public WidgetAbstractContainer {
    Q_OBJECT
    Q_PROPERTY(QList<QColor> getColorList READ colors WRITE setListOfColors NOTIFY colorsChanged)

public:
    explicit ColorListingWidget(QWidget* parent = nullptr);
    ~ColorListingWidget() override;

    QList<QColor> colors() const { return m_colors; }
    void setListOfColors(const QList<QColor>& colours);
    void addColorToMapper(int i);
    void switchWidgetsPlaces(int a, int b) override;

signals:
    void colorsChanged(QList<QColor>);

public slots:
    void on_appendWidgetToList() override;

private slots:
    void on_ListOfColorsChanged();
    void on_removeColorFromList(int i);
    void on_singleColorChanged(int row);

private:
    QList<QColor> m_colors;
    QSignalMapper* m_colorMapper;
};

#endif
