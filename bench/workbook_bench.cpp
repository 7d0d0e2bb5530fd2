// The Excel workbook of a full memory: 131,072 open-path records as a sheet,
// made by libxlsxwriter in constant memory and saved through the program's
// one file output.
#include "download/results_table.h"
#include "full_buffer.h"
#include "workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_WorkbookFullMemory(benchmark::State& state) {
  bench::ensureApplication();
  const QByteArray memory = bench::fullMemory();
  download::ResultsTable table;
  table.fill(reinterpret_cast<const uint8_t*>(memory.constData()), size_t(memory.size()), download::PathMode::OpenPath);
  const download::DataSet records = table.dataSet();
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("full.xlsx")));
  const long long before = bench::currentRss();
  bench::resetPeakRss();
  for (auto _ : state) {
    const common::Failure r = workbook::saveWorkbook({.records = &records}, path);
    if (r) state.SkipWithError(r.reason().toStdString().c_str());
  }
  state.counters["peak_MB"] = double(bench::peakRss() - before) / 1e6;
  state.counters["rss_MB"] = double(bench::peakRss()) / 1e6;
  state.counters["file_MB"] = double(QFileInfo(dir.filePath(QStringLiteral("full.xlsx"))).size()) / 1e6;
  state.counters["records"] = double(records.rows.size());
}
BENCHMARK(BM_WorkbookFullMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
