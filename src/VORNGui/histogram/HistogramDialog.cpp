/*
 * Wraps a histogram widget in a one-tab dialog and hands the model on to it. Qt's parent chain
 * owns the tabs and the widget, while the model stays the caller's and must outlive the widget,
 * which unregisters from it on destruction.
 */
#include "HistogramDialog.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "HistogramWidget.h"
#include "VNLogger.h"

// The dialog logs nothing itself; its logger gives it the level key
// "LogLevel.HistogramDialog" beside those of the library's other parts.
[[maybe_unused]] static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "HistogramDialog", VNLOG_LEVEL_INHERIT);

HistogramDialog::HistogramDialog(HistogramModel* model, QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("HistogramDialog"));
    resize(787, 371);
    setWindowTitle(QStringLiteral("Color Histogram"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    m_widget = new HistogramWidget(tabs);
    m_widget->setObjectName(QStringLiteral("HistogramTab"));
    tabs->addTab(m_widget, QStringLiteral("Scope"));
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs);
    // QDialog turns Escape and the window's close button into reject(), so both arrive here;
    // accept() does not.
    connect(this, &QDialog::rejected, this, &HistogramDialog::on_HistogramDialog_rejected);
    m_widget->setHistogramModel(model);
}

void HistogramDialog::on_HistogramDialog_rejected() { emit dialogClosed(); }
