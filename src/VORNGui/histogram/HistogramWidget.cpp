/*
 * Draws a model's channel histograms as stacked plots. A model update only emits a signal, which
 * Qt delivers on the widget's thread; there the records are copied under dataMutex and drawn from
 * the copy. Attaching a model sizes the plots before it registers for updates, and the widget
 * unregisters when it is given another model or destroyed.
 */
#include "HistogramWidget.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "UsagePlot.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("HistogramWidget"));
    resize(439, 332);
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* title = new QLabel(QStringLiteral("Histogram"), this);
    title->setObjectName(QStringLiteral("label"));
    QFont bold = title->font();
    bold.setWeight(75);
    title->setFont(bold);
    title->setFixedHeight(15);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    const char* plotNames[] = {"pRedPlot", "pGreenPlot", "pBluePlot", "pAlphaPlot"};
    const char* innerLayouts[] = {"verticalLayout", "verticalLayout_3", "verticalLayout_4", "verticalLayout_6"};
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(158, 156, 156)};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* line = new QFrame(this);
            line->setObjectName(QStringLiteral("line_%1").arg(i));
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            m_lines.push_back(line);
        }
        auto* plot = new UsagePlot(this);
        plot->setObjectName(QLatin1String(plotNames[i]));
        new QVBoxLayout(plot);
        plot->layout()->setObjectName(QLatin1String(innerLayouts[i]));
        plot->setThemeColor(colours[i], 1);
        plot->xAxis->setTickLabelSide(QCPAxis::lsInside);
        plot->yAxis->setTickLabelSide(QCPAxis::lsInside);
        // Stays hidden until a model has a record for it; setHistogramModel shows as many plots as
        // there are records.
        plot->hide();
        layout->addWidget(plot);
        m_plots.push_back(plot);
    }
    // The default connection type compares threads at each emit: from a delivering thread the call
    // is queued to the widget's thread, from the widget's own thread it runs at once.
    connect(this, &HistogramWidget::needSetPlotsData, this, &HistogramWidget::onNeedSetPlotsData);
}

HistogramWidget::~HistogramWidget() {
    if (m_model) m_model->RemoveListener(this);
}

void HistogramWidget::setHistogramModel(HistogramModel* model) {
    if (m_model) m_model->RemoveListener(this);
    m_model = model;
    if (!model) return;
    size_t records;
    {
        std::lock_guard<std::mutex> lock(model->dataMutex);
        records = model->GetData().size();
    }
    for (size_t i = 0; i < records && i < m_plots.size(); ++i) {
        m_plots[i]->show();
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[42]: Plot %d height: %d",
                                                static_cast<int>(i), m_plots[i]->height());
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[48]: maxTime = %u, maxUsage = %u",
                                            model->maximumValue, model->pixelCount);
    // Comes before AddListener so that the first update finds the axes set and one key per pixel
    // value, 256 for a maximum of 255.
    for (UsagePlot* plot : m_plots) plot->setMaximumTimeAndUsage(model->maximumValue, model->pixelCount);
    model->AddListener(this);
    if (model->mono) setPlotMono();
}

void HistogramWidget::setPlotsData() {
    if (!m_model) return;
    std::vector<QVector<double>> bins;
    double common = 0;
    {
        // The conversion may swap the records at any time, so the bins are copied under the lock
        // and the slower plotting runs after its release. Peaks of 120, 300 and 80 give all three
        // plots a scale of 300, which keeps the channels comparable.
        std::lock_guard<std::mutex> lock(m_model->dataMutex);
        const std::vector<VN_HistogramData>& records = m_model->GetData();
        for (const VN_HistogramData& r : records) {
            common = std::max(common, r.dPeak);
            bins.emplace_back(r.bins.begin(), r.bins.end());
        }
    }
    for (size_t i = 0; i < bins.size() && i < m_plots.size(); ++i) {
        m_plots[i]->setMaximumUsage(common);
        m_plots[i]->setUsageData(bins[i]);
    }
}

void HistogramWidget::setPlotMono() {
    m_plots[0]->setThemeColor(QColor(158, 156, 156), 1);
    for (QFrame* line : m_lines) line->hide();
}

// Runs inside UpdateListeners with listenersMutex held, so nothing called directly from here may
// add or remove a listener: the mutex is not recursive.
void HistogramWidget::UpdateHistogramData() { emit needSetPlotsData(); }

void HistogramWidget::onNeedSetPlotsData() { setPlotsData(); }
