// A vertical list of widgets, one per table row, each with "Move Up",
// "Move Down" and "Remove" buttons, and "Add New" under the list. Subclasses
// say what a new row is and how two rows exchange places.
#ifndef VORNGUI_WIDGETABSTRACTCONTAINER_H
#define VORNGUI_WIDGETABSTRACTCONTAINER_H

#include <QList>
#include <QWidget>

class QSignalMapper;
class QTableWidget;

class WidgetAbstractContainer : public QWidget {
    Q_OBJECT

public:
    explicit WidgetAbstractContainer(QWidget* parent = nullptr);
    ~WidgetAbstractContainer() override;

    void appendWidgetToList(QWidget* w);
    void removeAllWidgetsFromList();
    QWidget* getListWidget(int i) const;
    int rowCount() const { return m_widgets.size(); }
    void setRowHeight(int row, int height);
    QWidget* addNewMapperWidgetButton(QWidget* w, QSignalMapper* mapper, QString iconName, QString text,
                                      QString toolTip) const;
    QTableWidget* table() const { return m_table; }

    virtual void switchWidgetsPlaces(int a, int b) = 0;

signals:
    void removed(int i);

public slots:
    virtual void on_appendWidgetToList() = 0;
    void on_removeWidgetFromList(int i);

private slots:
    void on_mapperWidgetSetRemove(QWidget* w);
    void on_mapperWidgetSetUp(QWidget* w);
    void on_mapperWidgetSetDown(QWidget* w);

private:
    QWidget* button(int row, int column) const;

    QList<QWidget*> m_widgets;
    QSignalMapper* m_up;
    QSignalMapper* m_down;
    QSignalMapper* m_remove;
    QTableWidget* m_table;
};

#endif
