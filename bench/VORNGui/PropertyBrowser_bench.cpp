// The property browser with a form of 3,000 mixed properties: inserting them
// into a tree browser (target under 0.5 s), one setFilterEx over their rows
// (it runs per keystroke: target under 20 ms) and destroying the manager with
// them shown (target under 200 ms). Runs on Qt's offscreen platform:
//
//   bin/VORNGui_bench
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "QtTreePropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"

namespace {

// Measures a tree property browser at three points: filling it, filtering its rows and losing the
// manager that owns the properties. makeForm builds the properties in a manager, Form ties that
// manager to an editor factory and a browser, and Form::show hands the groups to the browser as a
// separate step, so building can stay out of the timed part. The benchmarks need a live
// QApplication, which main creates before it runs them.
constexpr int kProperties = 3000;

// 3,000 properties of mixed types in groups of 30, as a GenICam form has them.
QList<QtProperty*> makeForm(QtVariantPropertyManager& manager) {
    const int types[] = {QVariant::Int,
                         QVariant::LongLong,
                         QVariant::Double,
                         QVariant::Bool,
                         QVariant::String,
                         QVariant::ByteArray,
                         QtVariantPropertyManager::commandTypeId(),
                         QtVariantPropertyManager::ipAddressTypeId(),
                         QtVariantPropertyManager::macAddressTypeId(),
                         QtVariantPropertyManager::enumTypeId()};
    QList<QtProperty*> groups;
    QtVariantProperty* group = nullptr;
    for (int i = 0; i < kProperties; ++i) {
        // True at i = 0, so group is set before its first use; 3,000 / 30 gives 100 groups on top
        // of the 3,000 properties.
        if (i % 30 == 0) {
            group = manager.addProperty(QtVariantPropertyManager::groupTypeId(), QStringLiteral("Category%1").arg(i));
            group->setDisplayName(group->propertyName());
            group->setEnabled(true);
            groups << group;
        }
        // The ten types repeat in order, so a group of 30 holds three of each: i = 35 takes
        // types[5], a byte array.
        const int type = types[i % 10];
        QtVariantProperty* p = manager.addProperty(type, QStringLiteral("Feature%1").arg(i));
        p->setDisplayName(p->propertyName());
        p->setEnabled(true);
        p->setCanPersist(true);
        if (type == QVariant::Int || type == QVariant::LongLong) p->setAttribute(QStringLiteral("intBase"), 16);
        if (type == QtVariantPropertyManager::enumTypeId())
            p->setAttribute(QStringLiteral("enumNames"), QStringList{"Off", "Once", "Continuous"});
        if (type != QtVariantPropertyManager::commandTypeId()) p->setValue(i);
        group->addSubProperty(p);
    }
    return groups;
}

struct Form {
    // Declared first and so destroyed last: the browser and the factory go before the manager
    // unless a benchmark resets it earlier.
    std::unique_ptr<QtVariantPropertyManager> manager{new QtVariantPropertyManager};
    QtVariantEditorFactory factory;
    QtTreePropertyBrowser browser;
    QList<QtProperty*> groups;
    Form() {
        browser.setFactoryForManager(manager.get(), &factory);
        groups = makeForm(*manager);
    }
    void show() {
        for (QtProperty* g : groups) browser.addProperty(g);
    }
};

void BM_InsertMixedProperties(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Form form;
        state.ResumeTiming();
        form.show();
        // Work that the insertion leaves to the event loop is done here, so it counts in the
        // measured time.
        QApplication::processEvents();
        state.PauseTiming();
        form.browser.clear();
        state.ResumeTiming();
    }
    state.counters["properties"] = kProperties;
}
BENCHMARK(BM_InsertMixedProperties)->Unit(benchmark::kMillisecond);

void BM_SetFilterEx(benchmark::State& state) {
    Form form;
    form.show();
    const QString texts[] = {QStringLiteral("Feature1"), QStringLiteral("0x1"), QStringLiteral("Continuous"),
                             QString()};
    int i = 0;
    for (auto _ : state) {
        // The text changes with each iteration, so no call repeats the filter just set, and the
        // result is a mean over the four texts.
        form.browser.setFilterEx(texts[i++ % 4], Qt::MatchFlags(),
                                 QtTreePropertyBrowser::NameColumn | QtTreePropertyBrowser::ValueColumn);
    }
}
BENCHMARK(BM_SetFilterEx)->Unit(benchmark::kMillisecond);

void BM_DestroyManagerWhileShown(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Form form;
        form.show();
        // Events left over from the insertion are handled before the clock starts, so they don't
        // count as destruction.
        QApplication::processEvents();
        state.ResumeTiming();
        // The browser still holds the rows at this point, so the time includes its response to the
        // properties going away.
        form.manager.reset();
    }
}
BENCHMARK(BM_DestroyManagerWhileShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set first; it replaces a value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; an argument still left ends the run with exit
    // code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
