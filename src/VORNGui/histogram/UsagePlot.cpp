/*
 * Plots one curve of values over the keys 0 to a maximum, with a label in each corner. Setting the
 * maximum time sizes the key and value arrays; new values, a whole set or one at a time, then go
 * through showData, which fits them to the keys and redraws. Colour and data changes share one
 * replot gate, closed while a picture is exported.
 */
#include "UsagePlot.h"

#include <QLabel>

#include "GuiSettings.h"
#include "VNLogger.h"

// Its level key is "LogLevel.usageplot", the name the library's level keys
// have always used for the usage plot.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "usageplot", VNLOG_LEVEL_INHERIT);

UsagePlot::UsagePlot(QWidget* parent) : QCustomPlot(parent), m_keys(255, 0.0), m_values(255, 0.0) {
    m_verticalDivisor = InitSetting<int>(SettingAlpha, QStringLiteral("GUI.Histogram.StaticVerticalScale"), 1);
    if (m_verticalDivisor == 0) m_verticalDivisor = 1;  // a divisor of 0 would draw nothing but infinities
    // The 22 pixels above and below the axes make room for the 20-pixel corner labels.
    axisRect()->setMinimumMargins(QMargins(0, 22, 0, 22));
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setFixedSize(100, 20);
        label->setStyleSheet(QStringLiteral(
            "color: rgba(0, 0, 0, 150); font-weight: 75; font-size: 10pt; font-family: Arial;"));
        label->setAlignment((i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        m_labels.append(label);
    }
    m_labels[1]->hide();
    m_labels[3]->show();
    xAxis2->setVisible(true);
    yAxis2->setVisible(true);
    xAxis2->setTickLabels(true);
    xAxis2->setLabel(QStringLiteral("Top axis label"));
    xAxis->setLabelFont(QFont(QStringLiteral("Arial")));
    xAxis->setLabelColor(QColor(255, 255, 255, 150));
    InitGraph(255);
}

void UsagePlot::setThemeColor(const QColor& color, unsigned width) {
    const int w = static_cast<int>(width);
    auto pen = [&](int alpha, int penWidth) {
        QColor c = color;
        c.setAlpha(alpha);
        return QPen(QBrush(c), penWidth);
    };
    xAxis->grid()->setPen(pen(50, w));
    yAxis->grid()->setPen(pen(50, w));
    for (QCPAxis* axis : {xAxis, xAxis2, yAxis, yAxis2}) axis->setBasePen(pen(255, 2 * w));
    if (graphCount() > 0) {
        graph(0)->setPen(pen(220, w));
        QColor fill = color;
        fill.setAlpha(30);
        graph(0)->setBrush(QBrush(fill));
    }
    replot();
}

void UsagePlot::InitGraph(unsigned count) {
    addGraph();
    m_keys = QVector<double>(static_cast<int>(count) + 1, 0.0);
    m_values = QVector<double>(static_cast<int>(count) + 1, 0.0);
    graph(0)->addData(m_keys, m_values, false);
}

void UsagePlot::setMaximumTime(unsigned maximumTime) {
    m_maxTime = maximumTime;
    // Both ends count: a maximum of 255 gives 256 keys, 0 to 255.
    m_keys.resize(static_cast<int>(maximumTime) + 1);
    for (int i = 0; i < m_keys.size(); ++i) m_keys[i] = i;
    m_values.resize(m_keys.size());
    xAxis->setRange(0, maximumTime);
    xAxis2->setRange(0, maximumTime);
}

QString UsagePlot::usageText() const {
    return QStringLiteral("%1 %2").arg(QString::number(m_maxUsage, 'g', QLocale::FloatingPointShortest)).arg(m_unit);
}

void UsagePlot::setMaximumUsage(double maximumUsage) {
    // With a divisor of 4 and a maximum of 1000 the text says 250 while the axis still runs to
    // 1000; setUsageData divides its values alike, so a count of 1000 is drawn at 250.
    m_maxUsage = maximumUsage / m_verticalDivisor;
    yAxis->setRange(0, maximumUsage);
    yAxis2->setRange(0, maximumUsage);
    m_labels[1]->setText(usageText());
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[149]: this->maxUsage = %f", m_maxUsage);
}

void UsagePlot::setMaximumTimeAndUsage(unsigned maximumTime, double maximumUsage) {
    setMaximumTime(maximumTime);
    setMaximumUsage(maximumUsage);
    m_values.fill(0.0);
    // Until data arrives the curve is flat, with one point of full height at the last key.
    // setMaximumTime has to run first, as it gives m_values its length.
    if (!m_values.isEmpty()) m_values.last() = maximumUsage;
    graph(0)->setData(m_keys, m_values, true);
}

void UsagePlot::showData() {
    // Never more points than keys: the curve stays within the axis range.
    QVector<double> values = m_values;
    // A short set is padded with zeros, so 200 values on 256 keys end in 56 zeros; a long one is
    // cut, in the copy only.
    values.resize(m_keys.size());
    graph(0)->setData(m_keys, values, true);
    replot();
}

void UsagePlot::setUsageData(const QVector<double>& values) {
    if (values.isEmpty()) return;
    m_values = values;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[178]: this->maxUsage = %f", m_maxUsage);
    if (m_verticalDivisor != 1)
        for (double& v : m_values) v /= m_verticalDivisor;
    showData();
}

// The newest value goes first: adding 5 to 1, 2, 3 gives 5, 1, 2, so the length holds. The value
// is drawn as given, without the divisor.
void UsagePlot::addData(double value) {
    if (!m_values.isEmpty()) m_values.removeLast();
    m_values.prepend(value);
    showData();
}

void UsagePlot::setPlotName(const QString& name) { m_labels[0]->setText(name); }

void UsagePlot::setUsageUnit(const QString& unit) {
    m_unit = unit;
    m_labels[1]->setText(usageText());
}

void UsagePlot::setLabelFont(const QFont& font) {
    for (QLabel* l : m_labels) l->setFont(font);
}

void UsagePlot::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    m_labels[0]->move(5, 0);
    m_labels[1]->move(width() - m_labels[1]->width() - 5, 0);
    m_labels[2]->move(5, height() - m_labels[2]->height());
    m_labels[3]->move(width() - m_labels[1]->width() - 5, height() - m_labels[2]->height());
}

QPixmap UsagePlot::toPixmap(int width, int height, double scale) {
    // setThemeColor replots on each call; holding that back keeps the thick lines and the missing
    // grid off the screen while the picture is rendered.
    m_replotSuppressed = true;
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setVisible(false);
    // setThemeColor leaves the axis line fully opaque, so the theme colour can be read back from
    // its pen.
    const QColor colour = xAxis->basePen().color();
    setThemeColor(colour, 4);
    QPixmap pixmap = QCustomPlot::toPixmap(width, height, scale);
    setThemeColor(colour, 1);
    xAxis->grid()->setVisible(true);
    yAxis->grid()->setVisible(true);
    m_replotSuppressed = false;
    return pixmap;
}

void UsagePlot::replot() {
    if (!m_replotSuppressed) QCustomPlot::replot(QCustomPlot::rpRefreshHint);
}
