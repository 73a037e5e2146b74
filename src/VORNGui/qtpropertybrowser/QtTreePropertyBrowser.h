// The property view of the parameter forms: every browser item is one row of
// a three-column tree, "Feature Name", "Value" (edited in place) and "Save"
// (a check box bound to the property's persistent flag, shown when the
// property can persist), with two search filters.
#ifndef VORNGUI_QTTREEPROPERTYBROWSER_H
#define VORNGUI_QTTREEPROPERTYBROWSER_H

#include <QColor>
#include <QModelIndex>

#include "QtAbstractPropertyBrowser.h"

class QTreeWidgetItem;
class QtTreePropertyBrowserPrivate;

class QtTreePropertyBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT
    Q_PROPERTY(int indentation READ indentation WRITE setIndentation)
    Q_PROPERTY(bool rootIsDecorated READ rootIsDecorated WRITE setRootIsDecorated)
    Q_PROPERTY(bool alternatingRowColors READ alternatingRowColors WRITE setAlternatingRowColors)
    Q_PROPERTY(bool headerVisible READ isHeaderVisible WRITE setHeaderVisible)
    Q_PROPERTY(ResizeMode resizeMode READ resizeMode WRITE setResizeMode)
    Q_PROPERTY(int splitterPosition READ splitterPosition WRITE setSplitterPosition)
    Q_PROPERTY(bool propertiesWithoutValueMarked READ propertiesWithoutValueMarked WRITE setPropertiesWithoutValueMarked)

public:
    enum ResizeMode { Interactive = 0, Stretch = 1, Fixed = 2, ResizeToContents = 3 };
    Q_ENUM(ResizeMode)

    // The columns setFilterEx searches.
    enum ColumnFlag { NameColumn = 1, ValueColumn = 2 };
    Q_DECLARE_FLAGS(ColumnFlags, ColumnFlag)

    explicit QtTreePropertyBrowser(QWidget* parent = nullptr);
    ~QtTreePropertyBrowser() override;

    int indentation() const;
    void setIndentation(int i);
    bool rootIsDecorated() const;
    void setRootIsDecorated(bool show);
    bool alternatingRowColors() const;
    void setAlternatingRowColors(bool enable);
    bool isHeaderVisible() const;
    void setHeaderVisible(bool visible);
    ResizeMode resizeMode() const;
    void setResizeMode(ResizeMode mode);
    int splitterPosition() const;
    void setSplitterPosition(int position);

    void setExpanded(QtBrowserItem* item, bool expanded);
    bool isExpanded(QtBrowserItem* item) const;
    bool isItemVisible(QtBrowserItem* item) const;
    void setItemVisible(QtBrowserItem* item, bool visible);

    void setBackgroundColor(QtBrowserItem* item, const QColor& color);
    QColor backgroundColor(QtBrowserItem* item) const;
    QColor calculatedBackgroundColor(QtBrowserItem* item) const;

    void setPropertiesWithoutValueMarked(bool mark);
    bool propertiesWithoutValueMarked() const;

    void editItem(QtBrowserItem* item);

    // Shows only the rows whose name contains `text` (any case), with their
    // ancestors; an empty text shows every row.
    void setFilter(const QString& text);
    // Shows only the rows whose name or value (as `columns` selects) starts
    // with or contains `text`; Qt::MatchStartsWith and Qt::MatchCaseSensitive
    // are the flags that count.
    void setFilterEx(const QString& text, Qt::MatchFlags flags, ColumnFlags columns);

signals:
    void collapsed(QtBrowserItem* item);
    void expanded(QtBrowserItem* item);
    // The user ticked or unticked a row's "Save" box (not emitted when the
    // program sets the property's persistent flag).
    void persistentToggled(QtProperty* property, bool persistent);

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;

private Q_SLOTS:
    void slotCollapsed(const QModelIndex& index);
    void slotExpanded(const QModelIndex& index);
    void slotCurrentBrowserItemChanged(QtBrowserItem* item);
    void slotCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void slotItemChanged(QTreeWidgetItem* item, int column);

private:
    QtTreePropertyBrowserPrivate* d_ptr;
    friend class QtTreePropertyBrowserPrivate;
    Q_DISABLE_COPY(QtTreePropertyBrowser)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtTreePropertyBrowser::ColumnFlags)

#endif
