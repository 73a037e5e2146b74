/*
 * Shows one debug page at a time, chosen from a tree. The constructor hands each page to AddPage,
 * which appends it to the stack and stores the resulting index in a new tree item; a click reads
 * that index back. The indices are fixed at that moment, so inserting or removing stack pages
 * later would make items point at the wrong page.
 */
#include "DebugDialogs.h"

#include <QTreeWidgetItem>

#include "DebugFormConcurrentCalls.h"
#include "DebugFormSEH.h"
#include "VNLogger.h"
#include "ui_DebugDialogs.h"

static VNPocoLogger* debugDialogsLogger = InitLogger(nullptr, "DebugDialogs", VNLOG_LEVEL_INHERIT);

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
    // Lets through only types that are valid stack indices; with three pages in the stack, that is
    // 0 to 2.
    if (item->type() < 0 || item->type() >= ui->stackedWidget->count()) return;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(debugDialogsLogger, __FUNCTION__, "[%d]: Showing page %d '%s'", __LINE__,
                                            item->type(), item->text(0).toUtf8().constData());
    ui->stackedWidget->setCurrentIndex(item->type());
}
