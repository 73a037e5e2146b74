// The plots of a histogram model: red, green and blue and a grey fourth, or
// one grey plot for a mono image, all on the vertical scale of the largest
// peak. The model's update (on any thread) is drawn on the widget's thread.
#ifndef VORNGUI_HISTOGRAM_HISTOGRAMWIDGET_H
#define VORNGUI_HISTOGRAM_HISTOGRAMWIDGET_H

#include <QWidget>

#include <vector>

#include "HistogramModel.h"

class QFrame;
class UsagePlot;

class HistogramWidget : public QWidget, public HistogramModel::HistogramListenner {
    Q_OBJECT

public:
    explicit HistogramWidget(QWidget* parent = nullptr);
    ~HistogramWidget() override;

    void setHistogramModel(HistogramModel* model);
    void setPlotsData();
    void setPlotMono();
    void UpdateHistogramData() override;

    // Red, green, blue, alpha.
    const std::vector<UsagePlot*>& plots() const { return m_plots; }

signals:
    void needSetPlotsData();

public slots:
    void onNeedSetPlotsData();

private:
    std::vector<UsagePlot*> m_plots;
    std::vector<QFrame*> m_lines;
    HistogramModel* m_model = nullptr;
};

#endif
