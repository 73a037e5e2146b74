// A form laid out for editing tone curves: an "Edit" row of channel buttons,
// four coloured sliders with their spin boxes, a "Soft Clip" row and the low
// and high limits, beside a plot. None of its controls does anything yet; the
// plot (the histogram's plot) shows a fixed demonstration picture of several
// graphs on four axes.
#ifndef VORNGUI_CURVEDIALOG_H
#define VORNGUI_CURVEDIALOG_H

#include <QWidget>

class UsagePlot;
struct Ui_CurveDialog;

class CurveDialog : public QWidget {
    Q_OBJECT

public:
    explicit CurveDialog(QWidget* parent = nullptr);
    ~CurveDialog() override;

    UsagePlot* plot() const;

private slots:
    void on_RButton_pressed();

private:
    void fillPlot();

    Ui_CurveDialog* ui;
};

#endif
