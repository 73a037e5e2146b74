// The logs pane's throughput: records per second that reach the pane's
// document before the GUI thread's queue grows.
//  - LogsPaneFromLogger: records logged on another thread through the
//    library's logger, formatted, handed to the pane's channel, queued to the
//    GUI thread and appended to the document; the GUI thread drains them
//    while they are logged, and an iteration ends when the batch is shown;
//  - DocumentAppend, the anchor: the same appends made on the GUI thread
//    directly, without logger, hook or queue.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <atomic>
#include <string>
#include <thread>

#include "LogsOutputChannel.h"
#include "VNLogger.h"

static VNPocoLogger* logsPaneBenchLogger = InitLogger(nullptr, "LogsPane_bench", VNLOG_LEVEL_INHERIT);

namespace {

constexpr int kLogsBatch = 2000;

void LogsPaneFromLogger(benchmark::State& state) {
    QTextDocument document;
    LogsOutputChannel channel(&document);
    channel.Install(true);
    for (auto _ : state) {
        state.PauseTiming();
        document.clear();
        state.ResumeTiming();
        std::thread producer([] {
            for (int i = 0; i < kLogsBatch; ++i)
                VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(logsPaneBenchLogger, "bench", "record %d of the <b>batch</b>", i);
        });
        // Every record adds one block to the document.
        while (document.blockCount() <= kLogsBatch) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        producer.join();
    }
    channel.Install(false);
    state.SetItemsProcessed(state.iterations() * kLogsBatch);
}
BENCHMARK(LogsPaneFromLogger)->Unit(benchmark::kMillisecond)->UseRealTime();

void DocumentAppend(benchmark::State& state) {
    QTextDocument document;
    const std::string sample = "2026-12-14 23:59:59.999 [E]:thr0000012345:LogsPane_bench::{bench}[-1]: record 1999 of the "
                               "<b>batch</b>";
    const QString record = QString::fromLatin1(sample.data(), static_cast<int>(sample.size()));
    for (auto _ : state) {
        state.PauseTiming();
        document.clear();
        state.ResumeTiming();
        for (int i = 0; i < kLogsBatch; ++i) {
            QTextCursor cursor(&document);
            cursor.movePosition(QTextCursor::End);
            cursor.beginEditBlock();
            cursor.insertBlock();
            cursor.insertText(record);
            cursor.endEditBlock();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLogsBatch);
}
BENCHMARK(DocumentAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
