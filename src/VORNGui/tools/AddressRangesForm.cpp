/*
 * Edits a device's filtered ranges as a list of rows and moves them to and from the device through
 * transport. Refresh replaces the rows with what the device holds; Apply compares the two and
 * removes or adds the differences, or clears and re-adds everything when a single removal fails.
 * m_known collects the ranges that Refresh has shown or Apply has applied, and Apply asks before
 * removing one outside it. Invert leaves the device alone and logs the gaps between the rows of
 * each channel. Without a transport, Refresh and Apply do nothing.
 */
#include "AddressRangesForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "AddressRangeWidget.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// The uncovered ranges of one BAR, in the order they were found.
// The largest address a row can show; the tail of every BAR ends there.
constexpr int64_t kLastAddress = std::numeric_limits<int64_t>::max();

// Per-channel state of Invert: the gaps found so far and the inclusive end of the last row seen.
// lastEnd starts at -1 so that the first gap begins at -1 + 1 = 0.
struct InvertedRanges {
    std::vector<VNFG_FilteredRange> ranges;
    int64_t lastEnd = -1;
};

QPushButton* addressRangesButton(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Pads to at least eight digits and lets longer values grow: 16 gives 0x00000010.
std::string addressRangesHex(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%.08lX", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

AddressRangesForm::AddressRangesForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AddressRangesForm"));
    resize(873, 300);
    auto* layout = new QGridLayout(this);
    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    m_listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_listWidget, 0, 0);
    auto* side = new QVBoxLayout;
    side->addWidget(addressRangesButton(this, "pushButtonInvert", "Invert"));
    side->addWidget(addressRangesButton(this, "pushExport", "Export..."));
    side->addWidget(addressRangesButton(this, "pushButtonImport", "Import..."));
    side->addStretch(1);
    layout->addLayout(side, 0, 1, Qt::AlignTop);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addressRangesButton(this, "pushButtonAddRange", "Add range"));
    addRow->addStretch(1);
    layout->addLayout(addRow, 1, 0);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(addressRangesButton(this, "pushButtonRefresh", "Refresh"));
    bottom->addStretch(1);
    auto* label = new QLabel(QStringLiteral("Number od warning (0 to block access):"), this);
    label->setObjectName(QStringLiteral("label"));
    bottom->addWidget(label);
    spinBoxWarns = new QSpinBox(this);
    spinBoxWarns->setObjectName(QStringLiteral("spinBoxWarns"));
    spinBoxWarns->setRange(-1, 10000000);
    spinBoxWarns->setValue(0);
    bottom->addWidget(spinBoxWarns);
    bottom->addWidget(addressRangesButton(this, "pushButtonApply", "Apply"));
    layout->addLayout(bottom, 2, 0, 1, 2);
    confirm = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Address Ranges"), question) == QMessageBox::Yes;
    };
    // Has to follow the creation of the buttons, because it pairs slots with children by object
    // name: on_pushButtonApply_clicked needs a child called pushButtonApply.
    QMetaObject::connectSlotsByName(this);
}

// Null when the index is out of range or the item carries no row widget; callers skip such items.
AddressRangeWidget* AddressRangesForm::row(int index) const {
    QListWidgetItem* item = m_listWidget->item(index);
    return item ? qobject_cast<AddressRangeWidget*>(m_listWidget->itemWidget(item)) : nullptr;
}

void AddressRangesForm::AddRange(int warns, int channel, long start, long length) {
    auto* item = new QListWidgetItem(m_listWidget);
    auto* range = new AddressRangeWidget;
    range->setChannel(channel);
    // The start goes in before the end, because the row derives its length from the start it holds
    // when the end changes.
    range->setStart(start);
    range->setEnd(static_cast<long>(static_cast<unsigned long>(start) + static_cast<unsigned long>(length) - 1));
    range->setWarns(warns);
    // An item is sized by its own content, here empty, not by the widget laid over it; without the
    // hint the row would be cut off.
    item->setSizeHint(range->minimumSizeHint());
    m_listWidget->setItemWidget(item, range);
    connect(range, &AddressRangeWidget::delete_requested, this, &AddressRangesForm::on_delete_requested);
}

void AddressRangesForm::on_pushButtonAddRange_clicked() { AddRange(spinBoxWarns->value(), 0, 0, 4); }

void AddressRangesForm::on_delete_requested(AddressRangeWidget* row) {
    for (int i = 0; i < m_listWidget->count(); ++i) {
        QListWidgetItem* item = m_listWidget->item(i);
        if (m_listWidget->itemWidget(item) != row) continue;
        m_listWidget->removeItemWidget(item);
        row->hide();
        // The row is still emitting the signal that led here, so its deletion waits for the event
        // loop.
        row->deleteLater();
        delete item;
        return;
    }
}

std::vector<VNFG_FilteredRange> AddressRangesForm::rowRanges() const {
    std::vector<VNFG_FilteredRange> ranges;
    for (int i = 0; i < m_listWidget->count(); ++i) {
        const AddressRangeWidget* range = row(i);
        if (!range) continue;
        // The casts to unsigned let a warning count of -1 go out as 0xFFFFFFFF.
        ranges.emplace_back(static_cast<uint32_t>(range->iChannel()), static_cast<uint64_t>(range->Start()),
                            static_cast<uint64_t>(range->End()), static_cast<uint32_t>(range->Warns()));
    }
    return ranges;
}

// Splits the device's ranges into those a row still matches and those to remove, then asks,
// removes and adds, in that order. With A and B on the device and rows B and C, A is removed, B
// stays and C is added.
void AddressRangesForm::on_pushButtonApply_clicked() {
    if (!transport) return;
    const std::vector<VNFG_FilteredRange> wanted = rowRanges();
    std::vector<VNFG_FilteredRange> current;
    transport->GetCurrentFilteredRanges(current);

    // Erasing one entry per match pairs duplicates one to one: two equal ranges on the device
    // against one such row put one in stay and the other in leave.
    std::multiset<RangeKey> wantedKeys;
    for (const VNFG_FilteredRange& range : wanted) wantedKeys.insert(keyOf(range));
    std::vector<VNFG_FilteredRange> stay, leave;
    for (const VNFG_FilteredRange& range : current) {
        auto found = wantedKeys.find(keyOf(range));
        if (found != wantedKeys.end()) {
            wantedKeys.erase(found);
            stay.push_back(range);
        } else {
            leave.push_back(range);
        }
    }
    // m_known ignores the warning count, so a range that differs from a shown one only there still
    // counts as known.
    const auto unknown = std::count_if(leave.begin(), leave.end(), [this](const VNFG_FilteredRange& r) {
        return m_known.count(std::make_tuple(r.bar, r.start, r.end)) == 0;
    });
    // Asked before the first removal, so a refusal here leaves the device as it was.
    if (unknown > 0 &&
        !confirm(QStringLiteral("The device holds %1 filtered range(s) that this list has never shown (from the board "
                                "description or another program). Apply removes them. Apply anyway?")
                     .arg(unknown))) {
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                      "[%d]: Apply cancelled: %d unknown ranges kept", __LINE__,
                                                      static_cast<int>(unknown));
        return;
    }

    // Ranges that a row shows unchanged stay on the device as they are.
    bool removedOneByOne = true;
    // With nothing to remove the flag stays true and no range is cleared. The first failure ends
    // the loop and selects the clear-all path.
    for (const VNFG_FilteredRange& range : leave)
        if (!transport->RemoveFilteredRange(static_cast<int>(range.bar), static_cast<long>(range.start))) {
            removedOneByOne = false;
            break;
        }
    // A transport that removes only all ranges at once re-creates the ranges
    // the rows keep: they lose their own action (Block, Warn, Break), comment
    // and allowed values, so the user is asked first.
    if (!removedOneByOne && !stay.empty() &&
        !confirm(QStringLiteral("The device cannot remove single ranges: Apply removes all %1 range(s) and adds the "
                                "rows back, so the %2 unchanged range(s) lose their own action (Block, Warn or "
                                "Break) and allowed values. Apply anyway?")
                     .arg(current.size())
                     .arg(stay.size()))) {
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                      "[%d]: Apply cancelled: %d unchanged ranges kept", __LINE__,
                                                      static_cast<int>(stay.size()));
        return;
    }
    std::vector<VNFG_FilteredRange> toAdd;
    if (removedOneByOne) {
        // Takes the kept ranges out of the rows, again one for one, so that only rows without a
        // counterpart on the device are added.
        std::multiset<RangeKey> kept;
        for (const VNFG_FilteredRange& range : stay) kept.insert(keyOf(range));
        for (const VNFG_FilteredRange& range : wanted) {
            auto found = kept.find(keyOf(range));
            if (found != kept.end())
                kept.erase(found);
            else
                toAdd.push_back(range);
        }
    } else {
        // Clearing takes the unchanged ranges too, so every row has to be added back, not just the
        // new ones.
        transport->ClearFilteredRanges();
        toAdd = wanted;
    }
    for (const VNFG_FilteredRange& range : toAdd) transport->AddFilteredRange(range);
    // From here on a later Apply may remove these ranges without the question about unknown ones.
    for (const VNFG_FilteredRange& range : wanted) m_known.insert(std::make_tuple(range.bar, range.start, range.end));
}

void AddressRangesForm::on_pushButtonRefresh_clicked() {
    if (!transport) return;
    m_listWidget->clear();
    std::vector<VNFG_FilteredRange> ranges;
    transport->GetCurrentFilteredRanges(ranges);
    for (const VNFG_FilteredRange& range : ranges) {
        m_known.insert(std::make_tuple(range.bar, range.start, range.end));
        // AddRange takes a length, so the inclusive end is converted: 0x100 to 0x103 gives 0x103 -
        // 0x100 + 1 = 4.
        AddRange(static_cast<int>(range.warnings), static_cast<int>(range.bar), static_cast<long>(range.start),
                 static_cast<long>(range.end - range.start + 1));
    }
}

// Takes the rows in list order, without sorting; each gap runs from the previous row's end on the
// same channel to this row's start. Rows 0x10 to 0x1F and 0x40 to 0x4F give the gaps 0 to 0xF,
// 0x20 to 0x3F, and 0x50 to the largest address. A channel without rows gives no output.
void AddressRangesForm::on_pushButtonInvert_clicked() {
    std::map<int, InvertedRanges> bars;
    for (int i = 0; i < m_listWidget->count(); ++i) {
        const AddressRangeWidget* range = row(i);
        if (!range) continue;
        InvertedRanges& inverted = bars[range->iChannel()];
        const int64_t start = range->Start();
        // Nothing lies before a row that starts at 0 or below, nor after one
        // that ends at the largest address: their neighbours are never
        // computed, so no address runs past the ends of the 64-bit range.
        if (start > 0 && inverted.lastEnd < kLastAddress)
            inverted.ranges.emplace_back(static_cast<uint32_t>(range->iChannel()),
                                         static_cast<uint64_t>(inverted.lastEnd + 1), static_cast<uint64_t>(start - 1),
                                         0);
        inverted.lastEnd = range->End();
    }
    for (auto& bar : bars)
        if (bar.second.lastEnd < kLastAddress)
            bar.second.ranges.emplace_back(static_cast<uint32_t>(bar.first),
                                           static_cast<uint64_t>(bar.second.lastEnd + 1),
                                           static_cast<uint64_t>(kLastAddress), 0);
    for (const auto& bar : bars)
        for (const VNFG_FilteredRange& range : bar.second.ranges) {
            // Compared as signed values, so that an empty gap shows as end below start: the
            // touching rows 0x10 to 0x1F and 0x20 to 0x2F give a gap from 0x20 to 0x1F, which is
            // logged with the note.
            const int64_t start = static_cast<int64_t>(range.start);
            const int64_t end = static_cast<int64_t>(range.end);
            const std::string line = "{\"bar\": " + std::to_string(range.bar) + ", \"start\": \"" +
                                     addressRangesHex(start) + "\", \"end\": \"" + addressRangesHex(end) + "\"}" +
                                     (end < start ? "  // <- Negative range should be ignored" : "");
            VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                          "[138]: Filtered range: ,%s", line.c_str());
        }
}
