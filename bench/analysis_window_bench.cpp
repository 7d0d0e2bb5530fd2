// Benchmarks of the light-response window with many curves: the window opened
// on a table of 2,048 or 16,384 curves of eight points, and one curve's
// check box clicked off and on.
#include "app/analysis_window.h"
#include "download/stored_record.h"
#include "full_buffer.h"

#include <QCoreApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

// The full memory with its records renamed by eights (C00000, C00001, ...):
// the first curves*8 records, as a memory of a season's light curves holds them.
std::unique_ptr<download::ResultsTable> manyCurves(int curves) {
  QByteArray image = bench::fullMemory().left(qsizetype(curves) * 8 * 64);
  for (qsizetype r = 0; r * 64 < image.size(); ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "C%05d  ", int(r / 8));
    image.replace(r * 64 + qsizetype(download::rec::FileName), qsizetype(download::rec::FileNameSize),
                  QByteArray(name, qsizetype(download::rec::FileNameSize)));
  }
  auto table = std::make_unique<download::ResultsTable>();
  table->fill(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), download::PathMode::OpenPath);
  return table;
}

// From the menu's click to the window drawn: curves grouped, every curve
// fitted, the list, the results table and the plot built and painted. With
// range(1) 0, only until the window is drawn while the fits run on their
// thread (the time the window's thread is busy).
void BM_AnalysisWindowOpen(benchmark::State& state) {
  bench::ensureApplication();
  const auto table = manyCurves(int(state.range(0)));
  size_t curves = 0;
  for (auto _ : state) {
    auto window = std::make_unique<app::AnalysisWindow>(*table);
    window->resize(1280, 800);
    window->show();
    QCoreApplication::processEvents();
    if (state.range(1)) {
      window->waitForFits();
      QCoreApplication::processEvents();
    }
    curves = window->curves().size();
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["curves"] = double(curves);
  if (curves != size_t(state.range(0))) state.SkipWithError("not the curves asked for");
}
BENCHMARK(BM_AnalysisWindowOpen)->Args({2048, 1})->Args({16384, 1})->Args({16384, 0})->Unit(benchmark::kMillisecond);

// One click on a curve's check box, alternately off and on: the results
// table and the plot follow, and the window is painted again.
void BM_AnalysisWindowCheckCurve(benchmark::State& state) {
  bench::ensureApplication();
  const auto table = manyCurves(int(state.range(0)));
  app::AnalysisWindow window(*table);
  window.resize(1280, 800);
  window.show();
  QCoreApplication::processEvents();
  QListWidgetItem* item = window.curveList()->item(3);
  for (auto _ : state) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    QCoreApplication::processEvents();
  }
  state.counters["curves"] = double(window.curves().size());
}
BENCHMARK(BM_AnalysisWindowCheckCurve)->Arg(2048)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
