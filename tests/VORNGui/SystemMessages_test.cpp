// System messages: the HTML line of each priority, the logger's level as the
// gate to the window, the window's paragraphs and writeData's length rule,
// messages without a device and messages issued on another thread.
#include <gtest/gtest.h>

#include <QIODevice>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <mutex>
#include <thread>
#include <vector>

#include "SystemMessage.h"
#include "SystemMessagesWindow.h"
#include "VORNGui.h"
#include "vorngui_global.h"

namespace SystemMessages_test {

// The GUI program's device: forwards every write to the window.
class WindowDevice : public QIODevice {
public:
    // Unbuffered, so a write to the device goes straight to writeData and is not held back in
    // QIODevice. The window is not owned and must outlive the device.
    explicit WindowDevice(SystemMessagesWindow* window) : m_window(window) {
        open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered);
    }
    // Counts the calls of writeData, which lets the tests see both the number of flushes and that
    // a thread wrote nothing.
    int writes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        ++writes;
        return m_window->writeData(data, length);
    }

private:
    SystemMessagesWindow* m_window;
};

class SystemMessages : public ::testing::Test {
protected:
    void SetUp() override {
        logger = InitLogger(nullptr, "SystemMessages_test", VNLOG_LEVEL_INHERIT);
        ASSERT_NE(logger, nullptr);
        // Trace is the highest named level, so every priority passes unless a test lowers it. It
        // is set for each test because some tests change it.
        logger->setLevel(Poco::Message::PRIO_TRACE);
        systemMessagesStream()->setDevice(&device);
    }
    // The stream outlives the fixture; without this it would keep a pointer to the destroyed
    // device.
    void TearDown() override { systemMessagesStream()->setDevice(nullptr); }

    // An empty text needs its own case: split() on it would give one empty string, and an empty
    // window would count as one paragraph.
    QStringList paragraphs() const {
        const QString plain = window.contentWidget()->toPlainText();
        return plain.isEmpty() ? QStringList() : plain.split(QLatin1Char('\n'));
    }
    QString html() const { return window.contentWidget()->toHtml(); }

    Poco::Logger* logger = nullptr;
    // Declared before the device, which takes its address; members are destroyed in reverse order,
    // so the device goes first.
    SystemMessagesWindow window;
    WindowDevice device{&window};
};

// The line as it reaches the device, captured from a string stream.
QString captureLine(Poco::Logger* logger, Poco::Message::Priority priority, const QString& body) {
    QString captured;
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    stream->setString(&captured, QIODevice::WriteOnly);
    // The temporary dies at the end of this statement, which completes the line, closing tag
    // included, before the device is put back.
    SystemMessageInstance(logger, "captureLine", priority).stream << body;
    // Must happen before the return, because the stream still points at the local string.
    stream->setDevice(previous);
    return captured;
}

TEST_F(SystemMessages, EachPriorityGivesItsTagsAroundTimeAndBody) {
    struct Case {
        Poco::Message::Priority priority;
        const char* opening;
        const char* level;
    } cases[] = {
        {Poco::Message::PRIO_FATAL, "<font color=Red>", "[FATAL!!!] "},
        {Poco::Message::PRIO_CRITICAL, "", ""},
        {Poco::Message::PRIO_ERROR, "<font color=Red>", "[ERROR!!!] "},
        {Poco::Message::PRIO_WARNING, "<font color=Orange>", "[WARNING] "},
        {Poco::Message::PRIO_NOTICE, "", ""},
        {Poco::Message::PRIO_INFORMATION, "<font color=Black>", ""},
        {Poco::Message::PRIO_DEBUG, "<font color=Black>", "[Debug] "},
        {Poco::Message::PRIO_TRACE, "<font color=Black>", "[Trace] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        for (const QString& body : {QStringLiteral("Nothing selected"), QString()}) {
            const QString line = captureLine(logger, c.priority, body);
            // The level texts hold square brackets, which a pattern would read as a character
            // class, hence escape(). An error with the first body must read, after its red opening
            // tag, like 12:34:56.789 [ERROR!!!] Nothing selected, followed by the closing tag.
            const QRegularExpression pattern(QLatin1String("^") + QRegularExpression::escape(c.opening) +
                                             "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d " +
                                             QRegularExpression::escape(c.level) +
                                             QRegularExpression::escape(body) + "</font>$");
            EXPECT_TRUE(pattern.match(line).hasMatch()) << line.toStdString();
        }
    }
}

TEST_F(SystemMessages, LoggerLevelDecidesWhatReachesTheWindow) {
    // A message passes when its priority number is not above the logger's level. Debug is 7, so
    // level 6 (information) stops it, while 7 and 8 in the loop below let it through.
    logger->setLevel(Poco::Message::PRIO_INFORMATION);
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_DEBUG).stream << "hidden";
    EXPECT_EQ(device.writes, 0);
    for (int level : {7, 8}) {
        logger->setLevel(level);
        SystemMessageInstance(logger, "f", Poco::Message::PRIO_DEBUG).stream << "shown " << level;
    }
    EXPECT_EQ(device.writes, 2);  // one flush per message
    const QStringList lines = paragraphs();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[Debug] shown 7"));
    EXPECT_TRUE(lines[1].endsWith("[Debug] shown 8"));
    EXPECT_TRUE(html().contains("color:#000000")) << html().toStdString();
}

// Keeps the text of every record its logger hands it.
class RecordKeeper : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(message.getText());
    }
    // Hands out a copy made under the lock, so the caller can read it while log() goes on adding
    // records.
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }

private:
    std::mutex mutex;
    std::vector<std::string> records;
};

// The log file reads the text the pane shows: no colour tags, the escaped
// characters as themselves; the pane keeps its markup.
TEST_F(SystemMessages, LogGetsPlainTextAndPaneTheMarkup) {
    Poco::AutoPtr<RecordKeeper> keeper(new RecordKeeper);
    Poco::Channel::Ptr previous = logger->getChannel();
    logger->setChannel(keeper);
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_ERROR).stream
        << "Board &lt;board&gt; &amp;&#38;lt; &quot;x&quot;<br>line two\n";
    // The old channel goes back before the checks, since a failing ASSERT leaves the test at once
    // and the logger would keep the test's channel.
    logger->setChannel(previous);
    const std::vector<std::string> records = keeper->taken();
    ASSERT_EQ(records.size(), 1u);
    const std::string& record = records[0];
    EXPECT_EQ(record.find('<' + std::string("font")), std::string::npos) << record;
    EXPECT_EQ(record.find("&lt;board"), std::string::npos) << record;
    // Entities are decoded once. The named and the numeric ampersand each become one ampersand,
    // and the "lt;" behind them stays as text; a second pass would turn it into a less-than sign.
    // The line break tag becomes a newline and the final newline is dropped.
    const std::string tail = "[ERROR!!!] Board <board> &&lt; \"x\"\nline two";
    ASSERT_GE(record.size(), tail.size()) << record;
    // Only the tail is compared, because the record begins with the time of the message.
    EXPECT_EQ(record.substr(record.size() - tail.size()), tail) << record;
    EXPECT_TRUE(html().contains("&lt;board&gt;")) << html().toStdString();
    EXPECT_TRUE(html().contains("color:#ff0000")) << html().toStdString();
}

// The umlaut, the sharp s and the micro sign are outside ASCII, so they come out garbled if the
// window decodes the bytes with another codec than the stream used to encode them.
TEST_F(SystemMessages, NonAsciiBodiesReachTheWindowIntact) {
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_WARNING).stream << QStringLiteral("Größe µm");
    ASSERT_EQ(paragraphs().size(), 1);
    EXPECT_TRUE(paragraphs()[0].endsWith(QStringLiteral("[WARNING] Größe µm")));
}

TEST_F(SystemMessages, MessagesWithoutDeviceAreNotShownLater) {
    systemMessagesStream()->setDevice(nullptr);
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_INFORMATION).stream << "lost";
    systemMessagesStream()->setDevice(&device);
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_INFORMATION).stream << "kept";
    const QStringList lines = paragraphs();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" kept"));
}

TEST_F(SystemMessages, ClearEmptiesTheWindowAndTheNextMessageComesFirst) {
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_ERROR).stream << "one";
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_ERROR).stream << "two";
    ASSERT_EQ(paragraphs().size(), 2);
    auto* bar = window.findChild<QToolBar*>("systemMesagesToolBar");
    ASSERT_NE(bar, nullptr);
    auto* clear = window.findChild<QAction*>("actionClearMessages");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->toolTip(), "Clear Messages Window");
    EXPECT_FALSE(clear->icon().isNull());
    clear->trigger();
    EXPECT_TRUE(paragraphs().isEmpty());
    SystemMessageInstance(logger, "f", Poco::Message::PRIO_ERROR).stream << "three";
    // Exactly one paragraph: clearing leaves no empty one ahead of the next message.
    ASSERT_EQ(paragraphs().size(), 1);
    EXPECT_TRUE(paragraphs()[0].endsWith("[ERROR!!!] three"));
}

TEST_F(SystemMessages, MessagesOfOtherThreadsArriveOnTheGuiThreadInOrder) {
    std::thread worker([this] {
        for (int i = 0; i < 5; ++i)
            SystemMessageInstance(logger, "worker", Poco::Message::PRIO_INFORMATION).stream << "frame " << i;
    });
    // Joining first means all five messages are issued before the GUI thread turns its event loop,
    // so the zero count below is not a matter of timing.
    worker.join();
    EXPECT_EQ(device.writes, 0);  // nothing touched the window from the worker
    // qWaitFor runs the event loop, which is what delivers the waiting messages, for at most five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return paragraphs().size() == 5; }, 5000));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(paragraphs()[i].endsWith(QString("frame %1").arg(i)));
}

TEST(SystemMessagesWindowWriteData, LengthRuleAndResult) {
    SystemMessagesWindow window;
    EXPECT_EQ(window.writeData("abc", -1), -1);
    EXPECT_EQ(window.writeData("abc", 2), 2);
    EXPECT_EQ(window.writeData("abc", 0xFFFFFFFFLL), 0xFFFFFFFFLL);  // low 32 bits -1
    EXPECT_EQ(window.writeData(nullptr, 5), 5);
    // Each call adds a paragraph. Length -1 takes the text up to its terminator, 2 takes "ab", and
    // the null pointer adds an empty paragraph, which accounts for the final newline. The result
    // returned is the length passed in, not the number of characters shown.
    EXPECT_EQ(window.contentWidget()->toPlainText(), "abc\nab\nabc\n");
    EXPECT_EQ(window.objectName(), "SystemMessagesWindow");
    EXPECT_TRUE(window.contentWidget()->isReadOnly());
}

TEST(LibraryGlobals, ByteArrayAsTextAndMarkedIcon) {
    EXPECT_EQ(VORNGui::byteArrayAsText(QByteArray("\x0a", 1)), "0A ");
    EXPECT_EQ(VORNGui::byteArrayAsText(QByteArray("\x01\xab\xff", 3)), "01 AB FF ");
    EXPECT_EQ(VORNGui::byteArrayAsText(QByteArray()), "");

    QPixmap base(8, 8);
    base.fill(Qt::white);
    QPixmap mark(3, 2);
    mark.fill(Qt::red);
    const QImage image = ComposeMarkedIcon(base, mark).pixmap(8, 8, QIcon::Normal, QIcon::On).toImage();
    // The mark sits in the lower left corner: 3 by 2 pixels on an 8 by 8 base cover x 0 to 2 and y
    // 6 to 7. The two white pixels checked below lie just right of it and just above it.
    EXPECT_EQ(QColor(image.pixel(0, 7)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(2, 6)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(3, 7)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(0, 5)), QColor(Qt::white));
    QPixmap cover(8, 8);
    cover.fill(Qt::blue);
    const QImage covered = ComposeMarkedIcon(base, cover).pixmap(8, 8, QIcon::Normal, QIcon::On).toImage();
    EXPECT_EQ(QColor(covered.pixel(0, 0)), QColor(Qt::blue));
    EXPECT_EQ(QColor(covered.pixel(7, 7)), QColor(Qt::blue));
}

}  // namespace SystemMessages_test
