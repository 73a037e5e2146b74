// The advanced device dialog's I2C and address-range tools against in-memory
// transports: rows kept in the settings, reads shown as hex text, the range
// coupling, "Apply" keeping the device's other ranges, and the "Invert" lines.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../VNLogger/VNLogCapture.h"
#include "AddressRangeWidget.h"
#include "AddressRangesForm.h"
#include "I2CForm.h"
#include "I2CPath.h"
#include "PublishedSettings.h"
#include "QLongLongSpinBox.h"

namespace DeviceTools_test {

// Answers reads from memory and notes each request in calls. Unless a test sets reply, byte i of
// an answer is reg + i cut to eight bits, so a readout shows which register it began at.
class FakeI2C : public I2CForm::I2CTransport {
public:
    virtual ~FakeI2C() = default;
    QByteArray ReadI2C(int controller, int address, unsigned char reg, unsigned short length) override {
        calls.push_back({controller, address, reg, length});
        QByteArray bytes(length, '\0');
        for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>(reg + i);
        // A default-built QByteArray is null, which stands for "no fixed answer". A set reply is
        // returned as it is, whatever length was asked for.
        return reply.isNull() ? bytes : reply;
    }
    // The register is kept as int, so 0xFF compares as 255 and not as a character.
    struct Call {
        int controller, address, reg, length;
    };
    std::vector<Call> calls;
    QByteArray reply;
};

// Reads the setting directly and not through a form. A missing key also gives an empty list, so a
// test that must tell the two apart has to ask contains() as well.
QStringList savedReads() {
    return PublishedSettings::instance().internal.value(QStringLiteral("_conf/AdvancedGui.I2C.Reads")).toStringList();
}

TEST(I2CTool, RowsSurviveThroughTheSetting) {
    // The settings are one shared object and a form loads its rows from it when built, so rows
    // left by another test would break the count of 0 below.
    PublishedSettings::cleared();
    FakeI2C device;
    {
        // The form lives in its own scope: it is gone before the setting is compared, so the rows
        // can only come from what it saved.
        I2CForm form;
        EXPECT_EQ(form.listWidget()->count(), 0);
        // The form keeps a plain pointer. The device is declared before the form and so outlives
        // it.
        form.transport = &device;
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("pushButtonAdd")), Qt::LeftButton);
        ASSERT_NE(form.row(0), nullptr);
        EXPECT_EQ(form.row(0)->idText(), "#00");
        form.AddI2CPath(1, 0x50, 0x10, 4);
        form.AddI2CPath(0, 0x7F, 0xFF, 200);  // clamped to 99
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("pushButtonRead")), Qt::LeftButton);
        // One call for each row, in row order. The row made by the "Add" button counts too,
        // although its number of bytes is 0.
        ASSERT_EQ(device.calls.size(), 3u);
        EXPECT_EQ(device.calls[2].reg, 0xFF);
        EXPECT_EQ(device.calls[2].length, 99);
        // Register 0x10 with 4 bytes makes the fake answer 0x10 to 0x13. Each byte is shown as two
        // hex digits and a space, the last one included.
        EXPECT_EQ(form.row(1)->readout(), "10 11 12 13 ");
    }
    // Each row is one compact JSON object with its keys in alphabetical order and decimal numbers:
    // 0x50 is saved as 80, 0xFF as 255. The third row is saved with the clamped 99, not the 200 it
    // was given.
    EXPECT_EQ(savedReads(), (QStringList{"{\"Controller\":0,\"address\":0,\"num\":0,\"reg\":0}",
                                         "{\"Controller\":1,\"address\":80,\"num\":4,\"reg\":16}",
                                         "{\"Controller\":0,\"address\":127,\"num\":99,\"reg\":255}"}));
    // The second form gets its rows from the setting alone, while it is being built; it has no
    // transport.
    I2CForm again;
    ASSERT_EQ(again.listWidget()->count(), 3);
    EXPECT_EQ(again.row(1)->iController(), 1);
    EXPECT_EQ(again.row(1)->address(), 0x50);
    EXPECT_EQ(again.row(1)->reg(), 0x10);
    EXPECT_EQ(again.row(1)->length(), 4);
    EXPECT_EQ(again.row(2)->idText(), "#02");
    // The bytes read are not part of the saved row, so a loaded row starts with an empty readout.
    EXPECT_TRUE(again.row(1)->readout().isEmpty());
}

TEST(I2CTool, BadSavedRowsAndReadouts) {
    PublishedSettings& settings = PublishedSettings::cleared();
    // One entry is no JSON at all, the other has only an address. Both must still give a row, with
    // 0 for an address that can't be read.
    settings.internal.setValue(QStringLiteral("_conf/AdvancedGui.I2C.Reads"),
                               QStringList{"not json", "{\"address\":17}"});
    FakeI2C device;
    // The length is given explicitly. 0xAB and 0xFF are negative where char is signed, so they
    // show that the hex text doesn't widen them to more than two digits.
    device.reply = QByteArray("\x01\xAB\xFF", 3);
    I2CForm form;
    ASSERT_EQ(form.listWidget()->count(), 2);
    EXPECT_EQ(form.row(0)->address(), 0);
    EXPECT_EQ(form.row(1)->address(), 17);
    // Without a transport "Read all" does nothing, the setting stays.
    form.on_pushButtonRead_clicked();
    EXPECT_EQ(savedReads().size(), 2);
    form.transport = &device;
    // Even the row made from the unreadable entry is read; its readout is the fixed reply.
    form.on_pushButtonRead_clicked();
    EXPECT_EQ(form.row(0)->readout(), "01 AB FF ");
}

TEST(I2CTool, DeleteEraseAndIds) {
    PublishedSettings::cleared();
    I2CForm form;
    for (int i = 0; i < 3; ++i) form.AddI2CPath();
    // The count is checked straight after the click, without running the event loop, so the row
    // has to leave the list during the click itself.
    QTest::mouseClick(form.row(1)->findChild<QToolButton*>(QStringLiteral("toolButton")), Qt::LeftButton);
    ASSERT_EQ(form.listWidget()->count(), 2);
    form.AddI2CPath();
    // Remaining rows keep their ids, and a new id comes from the number of rows: with #00 and #02
    // left, the count of 2 gives #02 a second time. Ids are therefore not unique keys.
    EXPECT_EQ(form.row(1)->idText(), "#02");
    EXPECT_EQ(form.row(2)->idText(), "#02");

    // Two selected rows go through the context menu's "Erase".
    form.listWidget()->item(0)->setSelected(true);
    // The second selection must not clear the first, so the list has to allow several selected
    // rows; the final count of 1 depends on it.
    form.listWidget()->item(2)->setSelected(true);
    int menus = 0;
    // Takes the place of showing the menu, which would wait for a user. The ASSERT inside leaves
    // only this lambda, so the number of calls is checked again outside.
    form.runMenu = [&](QMenu& menu, const QPoint&) {
        ++menus;
        ASSERT_EQ(menu.actions().size(), 1);
        EXPECT_EQ(menu.actions()[0]->text(), "Erase");
        menu.actions()[0]->trigger();
    };
    // The signal is emitted by hand, in place of a right click on the list.
    emit form.listWidget()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(form.listWidget()->count(), 1);
    // The empty list is saved by the next "Read all".
    FakeI2C device;
    form.transport = &device;
    // Deleting a QListWidgetItem takes it out of its list, so the list becomes empty without the
    // form's own delete or "Erase" being used.
    delete form.listWidget()->item(0);
    form.on_pushButtonRead_clicked();
    // An empty result from savedReads() would also fit a key that was never written, so its
    // presence is checked first.
    EXPECT_TRUE(PublishedSettings::instance().internal.contains(QStringLiteral("_conf/AdvancedGui.I2C.Reads")));
    EXPECT_TRUE(savedReads().isEmpty());
}

// A device's filtered ranges in memory; a range keeps its comment as the
// stand-in for what only the device knows of it (action, allowed values).
class FakeRanges : public AddressRangesForm::AddressRangeTransport {
public:
    virtual ~FakeRanges() = default;
    struct Held {
        VNFG_FilteredRange range;
        std::string comment;
    };
    // Each range that arrives here is marked "added", even if an equal one was held before. That
    // is how a test sees that a range was re-created and lost its own comment.
    void AddFilteredRange(const VNFG_FilteredRange& range) override {
        held.push_back({range, "added"});
        log.push_back("add");
    }
    void ClearFilteredRanges() override {
        held.clear();
        log.push_back("clear");
    }
    // Appends without emptying the vector, and hands over only the range. The comment never leaves
    // the device, so a form cannot restore it.
    void GetCurrentFilteredRanges(std::vector<VNFG_FilteredRange>& ranges) override {
        for (const Held& h : held) ranges.push_back(h.range);
    }
    // False means this transport can't remove single ranges. A range is found by bar and start
    // alone; if none matches the answer is still true, but nothing is logged.
    bool RemoveFilteredRange(int bar, long start) override {
        if (!removes) return false;
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->range.bar == uint32_t(bar) && it->range.start == uint64_t(start)) {
                // erase() invalidates the iterator, so the function returns from inside the loop.
                held.erase(it);
                log.push_back("remove");
                return true;
            }
        return true;
    }
    std::vector<Held> held;
    // The changing calls in the order they came. Reading the ranges and a refused removal leave no
    // entry.
    std::vector<std::string> log;
    bool removes = true;
};

TEST(AddressRanges, RowCoupling) {
    AddressRangesForm form;
    // A new row takes its number of warnings from this box, so it is set before the row is added.
    form.findChild<QSpinBox*>(QStringLiteral("spinBoxWarns"))->setValue(5);
    form.on_pushButtonAddRange_clicked();
    AddressRangeWidget* row = form.row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->iChannel(), 0);
    EXPECT_EQ(row->Start(), 0);
    // The end is inclusive: start 0 with length 4 ends at 0 + 4 - 1 = 3.
    EXPECT_EQ(row->Length(), 4);
    EXPECT_EQ(row->End(), 3);
    EXPECT_EQ(row->Warns(), 5);
    // Moving the start keeps the length and moves the end: 0x100 + 4 - 1 = 0x103.
    row->setStart(0x100);
    EXPECT_EQ(row->End(), 0x103);
    // Moving the end keeps the start and changes the length: 0x1FF - 0x100 + 1 = 0x100.
    row->setEnd(0x1FF);
    EXPECT_EQ(row->Length(), 0x100);
    EXPECT_EQ(row->findChild<QLongLongSpinBox*>(QStringLiteral("spinBoxEnd"))->text(), "Ox1FF");
}

// One continuous story: each step works on the rows, held ranges and question count left by the
// step before, so the steps can't be reordered or taken out alone.
TEST(AddressRanges, ApplyKeepsWhatTheDeviceHadAndAsksFirst) {
    FakeRanges device;
    device.held.push_back({VNFG_FilteredRange(0, 0x100, 0x1FF, 0), "from the description"});
    device.held.push_back({VNFG_FilteredRange(1, 0x0, 0xF, 3), "from the description"});
    AddressRangesForm form;
    form.transport = &device;
    int questions = 0;
    // Captured by reference, so changing it later changes what the same confirm function answers.
    bool answer = false;
    form.confirm = [&](const QString&) {
        ++questions;
        return answer;
    };
    // Rows never loaded from the device: applying would drop the device's
    // ranges, so the user is asked; "no" changes nothing.
    form.AddRange(0, 2, 0x40, 0x10);
    form.on_pushButtonApply_clicked();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(device.held.size(), 2u);
    EXPECT_TRUE(device.log.empty());

    // After "Refresh" the rows show the device's ranges: an added row is
    // added, the others stay untouched with what the device knows of them.
    form.on_pushButtonRefresh_clicked();
    // Two rows and not three: "Refresh" replaces the row added by hand above.
    ASSERT_EQ(form.listWidget()->count(), 2);
    EXPECT_EQ(form.row(1)->Warns(), 3);
    // The arguments are warnings, bar, start and length, so this row covers 0x40 to 0x40 + 0x10 -
    // 1 = 0x4F on bar 2.
    form.AddRange(7, 2, 0x40, 0x10);
    form.on_pushButtonApply_clicked();
    EXPECT_EQ(questions, 1);
    // A single entry proves that the two unchanged ranges were neither removed nor added again.
    EXPECT_EQ(device.log, std::vector<std::string>{"add"});
    ASSERT_EQ(device.held.size(), 3u);
    EXPECT_EQ(device.held[0].comment, "from the description");
    EXPECT_EQ(device.held[2].range.start, 0x40u);
    EXPECT_EQ(device.held[2].range.end, 0x4Fu);
    EXPECT_EQ(device.held[2].range.warnings, 7u);

    // Deleting a shown row removes its range without a question.
    device.log.clear();
    // Row 0 shows the range of bar 0; bars 1 and 2 remain on the device afterwards.
    QTest::mouseClick(form.row(0)->findChild<QToolButton*>(QStringLiteral("toolButton")), Qt::LeftButton);
    form.on_pushButtonApply_clicked();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(device.log, std::vector<std::string>{"remove"});
    EXPECT_EQ(device.held.size(), 2u);

    // A transport that cannot remove one range: clearing all would re-create
    // the unchanged ranges without their own action, so the user is asked;
    // "no" changes nothing.
    device.removes = false;
    device.log.clear();
    // The changed warnings make row 0 differ from the held range of bar 1, which would have to be
    // removed and added anew.
    form.row(0)->setWarns(9);
    form.on_pushButtonApply_clicked();
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(device.held[0].comment, "from the description");

    // Clear and add all, only after the user agreed to both losses: the
    // unknown range that would go and the unchanged ones re-created.
    device.held.push_back({VNFG_FilteredRange(4, 0, 0xFF, 0), "from elsewhere"});
    answer = true;
    form.on_pushButtonApply_clicked();
    // One "Apply" asks twice here, so the count goes from 2 to 4.
    EXPECT_EQ(questions, 4);
    // The form has two rows, so one clear is followed by two adds. The range of bar 4, which no
    // row shows, is gone.
    EXPECT_EQ(device.log, (std::vector<std::string>{"clear", "add", "add"}));
    EXPECT_EQ(device.held.size(), 2u);

    // Without a transport nothing happens.
    form.transport = nullptr;
    // The rows stay, so "Refresh" must not empty the list before it knows there is a transport.
    form.on_pushButtonRefresh_clicked();
    EXPECT_EQ(form.listWidget()->count(), 2);
}

TEST(AddressRanges, InvertLogsTheUncoveredRanges) {
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    // The level is set to trace so that no message is filtered out before it reaches the capture.
    VNTest::captureLogger("AddressRangesForm", Poco::Message::PRIO_TRACE, capture);
    // Runs one case: a new form gets a row for each {bar, start, end}, "Invert" is pressed, and
    // only the lines it logged are returned.
    auto linesOf = [&](const std::vector<std::vector<long>>& rows) {
        AddressRangesForm form;
        // AddRange() takes a length, so it is worked out from the inclusive end. The sum is done
        // unsigned because lowest to highest would overflow a signed long; unsigned it wraps to 0.
        for (const auto& r : rows)
            form.AddRange(0, int(r[0]), r[1], long(static_cast<unsigned long>(r[2]) - static_cast<unsigned long>(r[1]) + 1));
        // The channel keeps the lines of earlier cases, so only those from this index on belong to
        // this one.
        const size_t before = capture->texts().size();
        form.on_pushButtonInvert_clicked();
        std::vector<std::string> lines;
        const std::vector<std::string> texts = capture->texts();
        for (size_t i = before; i < texts.size(); ++i) {
            // The marker is seven characters long, so at + 7 is where the message itself begins. A
            // line without it fails the check and is left out of the result.
            const size_t at = texts[i].find("[138]: ");
            EXPECT_NE(at, std::string::npos) << texts[i];
            if (at != std::string::npos) lines.push_back(texts[i].substr(at + 7));
        }
        return lines;
    };
    const std::string head = "Filtered range: ,";
    const std::string tailEnd = "\"end\": \"0x7FFFFFFFFFFFFFFF\"}";
    // Two rows leave three gaps: before, between and after. Each gap starts one past a row's end
    // (0x1FF + 1 = 0x200) and stops one before the next start (0x400 - 1 = 0x3FF).
    EXPECT_EQ(linesOf({{0, 0x100, 0x1FF}, {0, 0x400, 0x4FF}}),
              (std::vector<std::string>{
                  head + "{\"bar\": 0, \"start\": \"0x00000000\", \"end\": \"0x000000FF\"}",
                  head + "{\"bar\": 0, \"start\": \"0x00000200\", \"end\": \"0x000003FF\"}",
                  head + "{\"bar\": 0, \"start\": \"0x00000500\", " + tailEnd}));
    // Addresses are padded to eight hex digits but not cut to them: the gap after this row starts
    // at 0x200000000, which has nine.
    EXPECT_EQ(linesOf({{1, 1L << 32, (1L << 33) - 1}}),
              (std::vector<std::string>{head + "{\"bar\": 1, \"start\": \"0x00000000\", \"end\": \"0xFFFFFFFF\"}",
                                        head + "{\"bar\": 1, \"start\": \"0x200000000\", " + tailEnd}));
    EXPECT_EQ(linesOf({{0, 0, 0xF}}),
              (std::vector<std::string>{head + "{\"bar\": 0, \"start\": \"0x00000010\", " + tailEnd}));
    // Touching rows still give a line: the gap would run from 0x0F + 1 = 0x10 to 0x10 - 1 = 0x0F,
    // and it is logged with the remark instead of being left out.
    EXPECT_EQ(linesOf({{0, 0, 0xF}, {0, 0x10, 0x1F}}),
              (std::vector<std::string>{
                  head + "{\"bar\": 0, \"start\": \"0x00000010\", \"end\": \"0x0000000F\"}  // <- Negative range "
                         "should be ignored",
                  head + "{\"bar\": 0, \"start\": \"0x00000020\", " + tailEnd}));
    // Rows of a bar are taken in list order, not sorted by address. After the row ending at 0x4FF
    // the next one starts at 0x100, giving 0x500 to 0xFF, and the last gap follows the last row in
    // the list.
    EXPECT_EQ(linesOf({{0, 0x400, 0x4FF}, {0, 0x100, 0x1FF}}),
              (std::vector<std::string>{
                  head + "{\"bar\": 0, \"start\": \"0x00000000\", \"end\": \"0x000003FF\"}",
                  head + "{\"bar\": 0, \"start\": \"0x00000500\", \"end\": \"0x000000FF\"}  // <- Negative range "
                         "should be ignored",
                  head + "{\"bar\": 0, \"start\": \"0x00000200\", " + tailEnd}));
    // Rows at the ends of the 64-bit range: nothing lies before the lowest
    // address nor after the highest, and nothing is computed there.
    const long lowest = std::numeric_limits<long>::min();
    const long highest = std::numeric_limits<long>::max();
    EXPECT_EQ(linesOf({{0, 0x100, highest}}),
              (std::vector<std::string>{head + "{\"bar\": 0, \"start\": \"0x00000000\", \"end\": \"0x000000FF\"}"}));
    EXPECT_EQ(linesOf({{0, lowest, 0xF}}),
              (std::vector<std::string>{head + "{\"bar\": 0, \"start\": \"0x00000010\", " + tailEnd}));
    EXPECT_EQ(linesOf({{3, lowest, highest}}), std::vector<std::string>{});
    // The first row ends at the highest address, so no gap can start after it and none is logged
    // before the second row. The last gap still follows the second row.
    EXPECT_EQ(linesOf({{0, 0x10, highest}, {0, 0x100, 0x1FF}}),
              (std::vector<std::string>{
                  head + "{\"bar\": 0, \"start\": \"0x00000000\", \"end\": \"0x0000000F\"}",
                  head + "{\"bar\": 0, \"start\": \"0x00000200\", " + tailEnd}));
    const std::vector<std::string> twoBars = linesOf({{2, 0x10, 0x1F}, {0, 0x10, 0x1F}});
    ASSERT_EQ(twoBars.size(), 4u);
    EXPECT_NE(twoBars[0].find("\"bar\": 0"), std::string::npos);
    EXPECT_NE(twoBars[2].find("\"bar\": 2"), std::string::npos);
    EXPECT_TRUE(linesOf({}).empty());
}

}  // namespace DeviceTools_test
