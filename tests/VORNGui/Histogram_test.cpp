// The histogram: bins filled by the frame conversion (values beyond the bins
// counted nowhere), the plots of mono and RGB models on one vertical scale,
// the static vertical divisor, updates from another thread drawn on the GUI
// thread, and the dialog's close signal.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <thread>
#include <vector>

#include "ConvertFrame.h"
#include "FrameConversion.h"
#include "HistogramDialog.h"
#include "HistogramModel.h"
#include "HistogramWidget.h"
#include "PublishedSettings.h"
#include "UsagePlot.h"

namespace Histogram_test {

// A model of `channels` records whose bins hold `peaks[c]` at value 1.
MyHistogramModel* makeModel(MyHistogramModel& m, std::vector<double> peaks, unsigned maximum) {
    std::vector<VN_HistogramData> records(peaks.size());
    for (size_t c = 0; c < peaks.size(); ++c) {
        // maximum + 1 bins give every value from 0 to maximum its own bin.
        records[c].bins.assign(maximum + 1, 0.0);
        records[c].bins[1] = peaks[c];
        records[c].dPeak = peaks[c];
    }
    m.Publish(records);
    m.maximumValue = maximum;
    m.pixelCount = 1000;
    m.mono = peaks.size() == 1;
    // Returning the address lets a test fill the model in the same expression that hands it to a
    // widget or dialog.
    return &m;
}

TEST(HistogramBins, SamplesBeyondTheBinsAreCountedNowhere) {
    // 12-bit samples into 4096 bins; 4096 and 65535 lie beyond them.
    const std::vector<uint16_t> samples = {0, 5, 5, 4095, 4096, 65535, 5};
    std::vector<uint8_t> out(samples.size());
    std::vector<VN_HistogramData> histograms(1);
    histograms[0].bins.assign(4096, 0.0);
    ImageParameters p;
    p.bitsPerSample = 12;
    p.channelShift = 4;
    // The window spans the whole 12-bit range, so sample 4095 at its top must come out as 255, the
    // top of the 8-bit output.
    FrameConversion::ConvertWindow(samples.data(), out.data(), samples.size(), p, 0, 4095, &histograms);
    const std::vector<double>& bins = histograms[0].bins;
    EXPECT_EQ(bins[0], 1);
    EXPECT_EQ(bins[5], 3);
    EXPECT_EQ(bins[4095], 1);
    double counted = 0;
    for (double b : bins) counted += b;
    // Seven samples less the two out of range leave 1 + 3 + 1 = 5. Had those two been clamped into
    // the last bin, the sum would be 7.
    EXPECT_EQ(counted, 5);
    // The conversion also records the height of the largest bin, here bin 5 with its three
    // samples.
    EXPECT_EQ(histograms[0].dPeak, 3);
    EXPECT_EQ(out[3], 255);

    // Three interleaved channels: sample i goes to record i mod 3.
    const std::vector<uint8_t> rgb = {1, 2, 3, 1, 9, 3};
    std::vector<uint8_t> rgbOut(rgb.size());
    std::vector<VN_HistogramData> channels(3);
    for (auto& c : channels) c.bins.assign(256, 0.0);
    ImageParameters p8;
    // The number of records sets the number of channels. Record 0 receives samples 1 and 1, record
    // 1 receives 2 and 9, and record 2 receives 3 and 3.
    FrameConversion::ConvertWindow(rgb.data(), rgbOut.data(), rgb.size(), p8, 0, 255, &channels);
    EXPECT_EQ(channels[0].bins[1], 2);
    EXPECT_EQ(channels[1].bins[2], 1);
    EXPECT_EQ(channels[1].bins[9], 1);
    EXPECT_EQ(channels[2].bins[3], 2);
}

class HistogramPlots : public ::testing::Test {
protected:
    // The settings object is shared by all tests, so a vertical scale stored by one of them would
    // otherwise change the plots of the next.
    void SetUp() override { PublishedSettings::cleared(); }
};

TEST_F(HistogramPlots, MonoShowsOneGreyPlotWithoutLines) {
    // The model is declared before the widget and so destroyed after it, which matters because the
    // model's listeners refer to the widget.
    MyHistogramModel model;
    HistogramWidget widget;
    widget.setHistogramModel(makeModel(model, {50}, 255));
    EXPECT_FALSE(widget.plots()[0]->isHidden());
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(widget.plots()[i]->isHidden()) << i;
    for (QFrame* line : widget.findChildren<QFrame*>(QRegularExpression("^line_")))
        EXPECT_TRUE(line->isHidden()) << line->objectName().toStdString();
    EXPECT_EQ(widget.plots()[0]->graph(0)->pen().color().rgb(), QColor(158, 156, 156).rgb());
    // The placeholder spike at the last key until data comes.
    EXPECT_EQ(widget.plots()[0]->values().last(), 1000);
    // Setting the model has registered the widget as its listener, exactly once.
    EXPECT_EQ(model.listeners.count(&widget), 1u);
}

TEST_F(HistogramPlots, RgbChannelsShareTheLargestPeak) {
    MyHistogramModel model;
    HistogramWidget widget;
    widget.setHistogramModel(makeModel(model, {120, 300, 80}, 255));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(widget.plots()[i]->isHidden()) << i;
    EXPECT_TRUE(widget.plots()[3]->isHidden());
    for (QFrame* line : widget.findChildren<QFrame*>(QRegularExpression("^line_"))) EXPECT_FALSE(line->isHidden());
    widget.setPlotsData();
    const double peaks[] = {120, 300, 80};
    for (int i = 0; i < 3; ++i) {
        UsagePlot* plot = widget.plots()[i];
        // All three axes end at 300, the largest peak of the three, so bars of equal height mean
        // equal counts across the channels. The values themselves are not scaled: channel 2 still
        // shows 80.
        EXPECT_EQ(plot->yAxis->range().upper, 300) << i;
        EXPECT_EQ(plot->values()[1], peaks[i]) << i;
        EXPECT_EQ(plot->values().size(), 256) << i;
    }
    // An empty record set leaves the plots as they are.
    std::vector<VN_HistogramData> none;
    model.Publish(none);
    widget.setPlotsData();
    EXPECT_EQ(widget.plots()[1]->values()[1], 300);
}

TEST_F(HistogramPlots, StaticVerticalScaleDividesTheValues) {
    // The divisor is stored before the widget is created, so it is in place whenever the widget
    // reads it.
    PublishedSettings::instance().internal.setValue("_alpha/GUI.Histogram.StaticVerticalScale", 4);
    MyHistogramModel model;
    HistogramWidget widget;
    widget.setHistogramModel(makeModel(model, {400}, 255));
    widget.setPlotsData();
    UsagePlot* plot = widget.plots()[0];
    // 400 / 4 = 100 for the plotted value, the usage maximum and the label, while the axis keeps
    // the undivided peak of 400. The bar thus fills a quarter of the height.
    EXPECT_EQ(plot->values()[1], 100);
    EXPECT_EQ(plot->yAxis->range().upper, 400);
    EXPECT_EQ(plot->maximumUsage(), 100);
    EXPECT_EQ(plot->label(1)->text(), "100 ");
}

TEST_F(HistogramPlots, UpdatesFromAnotherThreadAreDrawnOnTheGuiThread) {
    MyHistogramModel model;
    HistogramDialog dialog(makeModel(model, {10}, 15));
    EXPECT_EQ(dialog.windowTitle(), "Color Histogram");
    std::thread conversion([&] {
        std::vector<VN_HistogramData> records(1);
        // 16 bins match the maximum of 15 given to the model above.
        records[0].bins.assign(16, 0.0);
        records[0].bins[7] = 42;
        records[0].dPeak = 42;
        model.Publish(records);
        model.UpdateListeners();
    });
    conversion.join();
    UsagePlot* plot = dialog.histogramWidget()->plots()[0];
    // After the join the records are published, but the drawing still waits for the GUI thread.
    // qWaitFor runs this thread's event loop until the new bin shows up, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot->values().value(7) == 42; }, 5000));
    EXPECT_EQ(plot->yAxis->range().upper, 42);
}

TEST_F(HistogramPlots, ClosingTheDialogSignalsOnceAndUnregisters) {
    // The inner block destroys the dialog while the model lives on, so the listeners can be
    // examined after the dialog's destructor has run.
    MyHistogramModel model;
    {
        HistogramDialog dialog(makeModel(model, {10}, 15));
        QSignalSpy closed(&dialog, &HistogramDialog::dialogClosed);
        dialog.show();
        dialog.reject();
        EXPECT_EQ(closed.count(), 1);
    }
    EXPECT_TRUE(model.listeners.empty());
}

}  // namespace Histogram_test
