// A plot of one filled curve over the keys 0..maximum time, with four corner
// labels (name, maximum usage with its unit, and two free ones): one channel
// of the histogram, and the curve dialog's plot.
#ifndef VORNGUI_HISTOGRAM_USAGEPLOT_H
#define VORNGUI_HISTOGRAM_USAGEPLOT_H

#include <QList>
#include <QVector>

#include <qcustomplot.h>

class QLabel;

class UsagePlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit UsagePlot(QWidget* parent = nullptr);

    void setThemeColor(const QColor& color, unsigned width);
    void InitGraph(unsigned count);
    void setMaximumTime(unsigned maximumTime);
    void setMaximumUsage(double maximumUsage);
    // The ranges, and a single spike of height maximumUsage at the last key.
    void setMaximumTimeAndUsage(unsigned maximumTime, double maximumUsage);
    // Replaces the values (divided by the vertical divisor when it is not 1).
    void setUsageData(const QVector<double>& values);
    // Scrolls one value in at key 0.
    void addData(double value);
    void setPlotName(const QString& name);
    void setUsageUnit(const QString& unit);
    void setLabelFont(const QFont& font);
    QPixmap toPixmap(int width, int height, double scale);
    void replot();

    const QVector<double>& values() const { return m_values; }
    unsigned maximumTime() const { return m_maxTime; }
    double maximumUsage() const { return m_maxUsage; }
    QLabel* label(int i) const { return m_labels.value(i); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showData();
    QString usageText() const;

    bool m_replotSuppressed = false;
    QVector<double> m_keys;
    QVector<double> m_values;
    QList<QLabel*> m_labels;
    unsigned m_maxTime = 0;
    double m_maxUsage = 0;
    QString m_unit;
    int m_verticalDivisor = 1;
};

#endif
