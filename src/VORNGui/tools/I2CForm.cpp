/*
 * Keeps a list of I2C reads, one I2CPath widget per row, and runs them all through the transport
 * on request. The constructor restores the rows from the settings, and "Read all" is the only
 * place that writes them back, so added, edited or erased rows last beyond the session only after
 * such a read. Rows leave the list either by their own delete request or through the context menu,
 * which erases the selection.
 */
#include "I2CForm.h"

#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>

#include "GuiSettings.h"
#include "I2CPath.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VORNGui.h"

VNLOGGER_BIND_FILE();

namespace {

// A list of JSON texts, one per row in list order.
const char i2cReadsSetting[] = "AdvancedGui.I2C.Reads";

}  // namespace

I2CForm::I2CForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("I2CForm"));
    resize(422, 249);
    auto* layout = new QGridLayout(this);
    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    m_listWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_listWidget, 0, 0, 1, 3);
    pushButtonAdd = new QPushButton(QStringLiteral("Add channel"), this);
    pushButtonAdd->setObjectName(QStringLiteral("pushButtonAdd"));
    layout->addWidget(pushButtonAdd, 1, 0);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    pushButtonRead = new QPushButton(QStringLiteral("Read all"), this);
    pushButtonRead->setObjectName(QStringLiteral("pushButtonRead"));
    layout->addWidget(pushButtonRead, 1, 2);
    // The default blocks until the menu closes; a replacement must do the same, because the menu
    // is a local variable of the caller.
    runMenu = [](QMenu& menu, const QPoint& at) { menu.exec(at); };
    // Connects the buttons and the list itself by name; the rows are created later and are
    // connected in AddI2CPath.
    QMetaObject::connectSlotsByName(this);

    m_listWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    const QStringList reads = InitSetting<QStringList>(SettingConf, QLatin1String(i2cReadsSetting), QStringList());
    for (const QString& text : reads) {
        const QJsonObject read = QJsonDocument::fromJson(text.toUtf8()).object();
        // Missing or unreadable values become 0, so a damaged entry still yields a row.
        AddI2CPath(read.value(QLatin1String("Controller")).toInt(0), read.value(QLatin1String("address")).toInt(0),
                   read.value(QLatin1String("reg")).toInt(0), read.value(QLatin1String("num")).toInt(0));
    }
}

// Gives null for an index outside the list and for an item that carries no I2CPath.
I2CPath* I2CForm::row(int index) const {
    QListWidgetItem* item = m_listWidget->item(index);
    return item ? qobject_cast<I2CPath*>(m_listWidget->itemWidget(item)) : nullptr;
}

void I2CForm::AddI2CPath(int32_t iController, int32_t address, int32_t reg, int32_t num) {
    auto* item = new QListWidgetItem(m_listWidget);
    auto* path = new I2CPath;
    // Constructing the item with the list as parent has already appended it, so count - 1 is its
    // index: the first row gets 0. Ids are not renumbered when rows go.
    path->setId(m_listWidget->count() - 1);
    path->setController(iController);
    path->setAddress(address);
    path->setReg(reg);
    path->setLength(num);
    // The list does not take an item's size from its widget, so the row's size is passed on
    // explicitly.
    item->setSizeHint(path->minimumSizeHint());
    m_listWidget->setItemWidget(item, path);
    connect(path, &I2CPath::delete_requested, this, &I2CForm::on_delete_requested);
    connect(path, &QWidget::customContextMenuRequested, this, &I2CForm::on_listWidget_customContextMenuRequested);
}

void I2CForm::on_delete_requested(I2CPath* row) {
    for (int i = 0; i < m_listWidget->count(); ++i) {
        QListWidgetItem* item = m_listWidget->item(i);
        if (m_listWidget->itemWidget(item) != row) continue;
        // The row may be running its own signal: it goes once control is back.
        m_listWidget->removeItemWidget(item);
        // Deletion waits for the event loop, so the row is hidden at once.
        row->hide();
        row->deleteLater();
        // Deleting the item takes it out of the list and shifts the indexes, so the loop has to
        // end here.
        delete item;
        return;
    }
}

void I2CForm::RemoveI2CPath() {
    // This is a separate list of pointers, so it stays valid while each deleted item removes
    // itself from the widget.
    const QList<QListWidgetItem*> selected = m_listWidget->selectedItems();
    for (QListWidgetItem* item : selected) delete item;
}

void I2CForm::on_pushButtonAdd_clicked() { AddI2CPath(0, 0, 0, 0); }

void I2CForm::on_pushButtonWrite_clicked() {}

void I2CForm::on_listWidget_customContextMenuRequested(const QPoint& pos) {
    QMenu menu(this);
    QAction* erase = menu.addAction(QStringLiteral("Erase"));
    connect(erase, &QAction::triggered, this, &I2CForm::RemoveI2CPath);
    runMenu(menu, m_listWidget->mapToGlobal(pos));
}

void I2CForm::on_pushButtonRead_clicked() {
    // Without a transport nothing is read, and the stored rows stay as they were.
    if (!transport) return;
    QStringList reads;
    for (int i = 0; i < m_listWidget->count(); ++i) {
        I2CPath* path = row(i);
        if (!path) {
            SystemMessageInstance(VNLOG_FILE_LOGGER, "on_pushButtonRead_clicked", Poco::Message::PRIO_ERROR).stream
                << "oops!";
            // Such an item is also left out of the stored list.
            continue;
        }
        const QByteArray bytes = transport->ReadI2C(path->iController(), path->address(),
                                                    static_cast<unsigned char>(path->reg()),
                                                    static_cast<unsigned short>(path->length()));
        path->setReadout(VORNGui::byteArrayAsText(bytes));
        QJsonObject read;
        read.insert(QStringLiteral("Controller"), path->iController());
        read.insert(QStringLiteral("address"), path->address());
        read.insert(QStringLiteral("reg"), path->reg());
        read.insert(QStringLiteral("num"), path->length());
        reads << QString::fromUtf8(QJsonDocument(read).toJson(QJsonDocument::Compact));
    }
    // Replaces the whole stored list with the rows just read; an empty form therefore stores an
    // empty list.
    SaveSetting<QStringList>(SettingConf, QLatin1String(i2cReadsSetting), reads);
}
