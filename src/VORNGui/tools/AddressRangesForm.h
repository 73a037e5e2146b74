// The address-ranges tab of the advanced device dialog: the device's filtered
// register ranges, one row each. "Refresh" loads the device's ranges,
// "Apply" makes the device hold the rows' ranges, "Invert" logs per BAR the
// ranges that the rows leave uncovered, as the device description writes
// filtered ranges.
//
// "Apply" changes only what differs: a device range that a row still shows
// unchanged stays as it is (its action, comment and allowed values with it),
// and ranges the tool has never shown (from the board description or another
// program) are removed only after the user agreed.
#ifndef VORNGUI_ADDRESSRANGESFORM_H
#define VORNGUI_ADDRESSRANGESFORM_H

#include <QString>
#include <QWidget>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "VNFG_FilteredRange.h"

class AddressRangeWidget;
class QListWidget;
class QPushButton;
class QSpinBox;

class AddressRangesForm : public QWidget {
    Q_OBJECT

public:
    // Never deleted through this interface: the GUI program owns it.
    class AddressRangeTransport {
    protected:
        ~AddressRangeTransport() = default;

    public:
        virtual void AddFilteredRange(const VNFG_FilteredRange& range) = 0;
        virtual void ClearFilteredRanges() = 0;
        virtual void GetCurrentFilteredRanges(std::vector<VNFG_FilteredRange>& ranges) = 0;
        // Removes the first range of `bar` starting at `start`; false when the
        // transport cannot remove single ranges ("Apply" then clears them all
        // and adds the rows back, after asking the user).
        virtual bool RemoveFilteredRange(int bar, long start) {
            (void)bar;
            (void)start;
            return false;
        }
    };

    explicit AddressRangesForm(QWidget* parent = nullptr);

    AddressRangeTransport* transport = nullptr;
    // Asks the user a yes/no question before ranges are lost (tests replace it).
    std::function<bool(const QString&)> confirm;

    void AddRange(int warns, int channel, long start, long length);
    QListWidget* listWidget() const { return m_listWidget; }
    AddressRangeWidget* row(int index) const;

    // Not a slot: its name would read as an object name to the connection by
    // name; each row's request is connected to it by address.
    void on_delete_requested(AddressRangeWidget* row);

public slots:
    void on_pushButtonAddRange_clicked();
    void on_pushButtonApply_clicked();
    void on_pushButtonRefresh_clicked();
    void on_pushButtonInvert_clicked();

private:
    typedef std::tuple<uint32_t, uint64_t, uint64_t, uint32_t> RangeKey;
    static RangeKey keyOf(const VNFG_FilteredRange& range) {
        return RangeKey(range.bar, range.start, range.end, range.warnings);
    }
    std::vector<VNFG_FilteredRange> rowRanges() const;

    QListWidget* m_listWidget;
    QSpinBox* spinBoxWarns;
    // Ranges the tool has shown or applied: removing one of them is what the
    // user asked for by deleting or changing its row.
    std::set<std::tuple<uint32_t, uint64_t, uint64_t>> m_known;
};

#endif
