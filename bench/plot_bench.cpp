// Benchmarks of the analysis window's free plot: a full memory's 131,072
// records as one scatter, redrawn, and redrawn after a change of columns;
// coloured by 16,384 curves; the point under the cursor found.
#include "app/free_plot.h"
#include "download/stored_record.h"
#include "full_buffer.h"

#include <random>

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

// A full memory as 16,384 curves of 8 records, every curve checked.
void colourByCurves(app::FreePlot& plot) {
  std::vector<int> curves(size_t(bench::kFullRecords));
  for (size_t r = 0; r < curves.size(); ++r) curves[r] = int(r / 8);
  plot.setCurves(std::move(curves), std::vector<bool>(size_t(bench::kFullRecords) / 8, true));
}

// The redraw of the full memory coloured by curve: a graph per colour.
void BM_FreePlotRedrawColoured(benchmark::State& state) {
  bench::ensureApplication();
  ShownPlot p;
  choose(p.plot, state.range(0));
  colourByCurves(p.plot);
  for (auto _ : state) p.plot.plot()->replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = p.plot.pointCount();
  if (p.plot.pointCount() != bench::kFullRecords) state.SkipWithError("not a full memory");
}
BENCHMARK(BM_FreePlotRedrawColoured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One curve of 16,384 unchecked and checked again: its colour's points read
// again, the axes fitted, the redraw.
void BM_FreePlotCurveToggle(benchmark::State& state) {
  bench::ensureApplication();
  ShownPlot p;
  choose(p.plot, 1);
  colourByCurves(p.plot);
  bool shown = true;
  for (auto _ : state) {
    shown = !shown;
    p.plot.setCurveShown(4711, shown);
    p.plot.plot()->replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_FreePlotCurveToggle)->Unit(benchmark::kMillisecond);

// The point under the cursor, at random places over the full memory coloured
// by curve (Gs against Pn). Arg 0: the pixel index already built (the cursor
// moving over a still plot); 1: the ranges moved before each question, so
// each one builds the index again (the first question after a zoom); 2: as
// 0, but each time on a drawn point, where the full memory's repeated values
// pile thousands of points into one cell.
void BM_FreePlotHover(benchmark::State& state) {
  bench::ensureApplication();
  ShownPlot p;
  choose(p.plot, 1);
  colourByCurves(p.plot);
  QCustomPlot* plot = p.plot.plot();
  const QRect r = plot->axisRect()->rect();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(r.left(), r.right()), y(r.top(), r.bottom());
  const bool rebuild = state.range(0) == 1, onPoints = state.range(0) == 2;
  std::vector<QPointF> drawn;
  for (int g = 0; g < plot->graphCount(); ++g)
    for (const QCPGraphData& d : *plot->graph(g)->data())
      drawn.emplace_back(plot->xAxis->coordToPixel(d.key), plot->yAxis->coordToPixel(d.value));
  std::uniform_int_distribution<size_t> pick(0, drawn.size() - 1);
  int64_t named = 0;
  for (auto _ : state) {
    if (rebuild) plot->xAxis->moveRange(plot->xAxis->range().size() * 1e-6);
    const QPointF at = onPoints ? drawn[pick(random)] + QPointF(1, 1) : QPointF(x(random), y(random));
    named += p.plot.rowAt(at).has_value();
  }
  state.counters["named"] = benchmark::Counter(double(named), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FreePlotHover)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
