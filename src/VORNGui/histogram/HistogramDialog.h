// The "Color Histogram" window of a picture window: the histogram widget of
// the window's model in a tab "Scope". Closing it emits dialogClosed().
#ifndef VORNGUI_HISTOGRAM_HISTOGRAMDIALOG_H
#define VORNGUI_HISTOGRAM_HISTOGRAMDIALOG_H

#include <QDialog>

class HistogramModel;
class HistogramWidget;

class HistogramDialog : public QDialog {
    Q_OBJECT

public:
    explicit HistogramDialog(HistogramModel* model, QWidget* parent = nullptr);
    HistogramWidget* histogramWidget() const { return m_widget; }

signals:
    void dialogClosed();

public slots:
    void on_HistogramDialog_rejected();

private:
    HistogramWidget* m_widget;
};

#endif
