// Benchmarks of the analysis window's free plot: a full memory's 131,072
// records as one scatter, redrawn, and redrawn after a change of columns.
#include "app/free_plot.h"
#include "download/stored_record.h"
#include "full_buffer.h"

#include <benchmark/benchmark.h>
#include "app/qcustomplot_include.h"

namespace {

using download::Quantity;

std::shared_ptr<const download::DataSet> fullTable() {
  static const auto d = [] {
    auto data = std::make_shared<download::DataSet>();
    const QByteArray image = bench::fullMemory();
    download::WalkStoredRecords(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()),
                                download::PathMode::OpenPath, [&](const download::StoredRecord& r) {
                                  data->rows.push_back(download::measurementOf(r, download::PathMode::OpenPath));
                                });
    return data;
  }();
  return d;
}

// Arg 0: Pn against the date-time (keys in order); 1: Gs against Pn (keys scattered).
void choose(app::FreePlot& plot, int64_t arg) {
  if (arg == 0) plot.setColumns({true}, {false, Quantity::Pn});
  else plot.setColumns({false, Quantity::Pn}, {false, Quantity::Gs});
}

struct ShownPlot {
  app::FreePlot plot;
  ShownPlot() {
    plot.resize(1200, 700);
    plot.setDataSet(fullTable());
    plot.show();
    QCoreApplication::processEvents();
  }
};

// The whole redraw the window does on a resize or an export: layout, axes,
// the scatter into the plot's buffer, and the buffer onto the widget.
void BM_FreePlotRedraw(benchmark::State& state) {
  bench::ensureApplication();
  ShownPlot p;
  choose(p.plot, state.range(0));
  for (auto _ : state) p.plot.plot()->replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = p.plot.pointCount();
  if (p.plot.pointCount() != bench::kFullRecords) state.SkipWithError("not a full memory");
}
BENCHMARK(BM_FreePlotRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Another column chosen: the points read out of the data set again, sorted by
// key, the axes fitted, and the redraw.
void BM_FreePlotSwitchColumns(benchmark::State& state) {
  bench::ensureApplication();
  ShownPlot p;
  int64_t arg = state.range(0);
  for (auto _ : state) {
    choose(p.plot, arg);  // reads the points and replots
    arg = 1 - arg;
  }
  state.counters["points"] = p.plot.pointCount();
}
BENCHMARK(BM_FreePlotSwitchColumns)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
