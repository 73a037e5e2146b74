// The developer's debugging tools: a tree of test pages beside the page
// stack. A page's tree item carries the page's index in the stack as its
// item type (the empty first page has index 0, the pages count from 1).
#ifndef VNFGGUI_VIEWS_DEBUGDIALOGS_H
#define VNFGGUI_VIEWS_DEBUGDIALOGS_H

#include <QDialog>

class QTreeWidgetItem;
namespace Ui {
class DebugDialogs;
}

class DebugDialogs : public QDialog {
    Q_OBJECT

public:
    explicit DebugDialogs(QWidget* parent = nullptr);
    ~DebugDialogs() override;

    // A top-level item `name` for the page, which the stack takes over.
    void AddPage(const QString& name, QWidget* page);

private slots:
    void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);

private:
    Ui::DebugDialogs* ui;
};

#endif
