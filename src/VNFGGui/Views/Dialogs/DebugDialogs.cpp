#include "DebugDialogs.h"

#include <QTreeWidgetItem>

#include "DebugFormConcurrentCalls.h"
#include "DebugFormSEH.h"
#include "ui_DebugDialogs.h"

DebugDialogs::DebugDialogs(QWidget* parent) : QDialog(parent), ui(new Ui::DebugDialogs) {
    ui->setupUi(this);
    ui->splitter->setSizes({100, 200});
    ui->treeWidget->header()->hide();
    AddPage(QStringLiteral("Exceptions"), new DebugFormSEH());
    AddPage(QStringLiteral("Concurrent API Calls"), new DebugFormConcurrentCalls());
}

DebugDialogs::~DebugDialogs() {
    delete ui;
}

void DebugDialogs::AddPage(const QString& name, QWidget* page) {
    const int index = ui->stackedWidget->addWidget(page);
    auto* item = new QTreeWidgetItem(QStringList{name}, index);
    ui->treeWidget->addTopLevelItem(item);
}

void DebugDialogs::on_treeWidget_itemClicked(QTreeWidgetItem* item, int) {
    if (item->type() >= 0 && item->type() < ui->stackedWidget->count()) ui->stackedWidget->setCurrentIndex(item->type());
}
