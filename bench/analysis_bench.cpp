// Benchmarks of the light-response fits: every curve of a full memory fitted
// and written as the fit table.
#include "analysis/fit_table.h"
#include "download/stored_record.h"
#include "full_buffer.h"
#include "sim/sample_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

download::DataSet openTable(const QByteArray& image) {
  download::DataSet data;
  download::WalkStoredRecords(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()),
                              download::PathMode::OpenPath, [&](const download::StoredRecord& r) {
                                data.rows.push_back(download::measurementOf(r, download::PathMode::OpenPath));
                              });
  return data;
}

// The full memory as the bench builds it: the sample's open-path curves over
// and over under their own names, a few curves of some 44,000 points each.
const download::DataSet& fewLongCurves() {
  static const download::DataSet d = openTable(bench::fullMemory());
  return d;
}

// The same records renamed by eights: 16,384 curves of one series each, as a
// memory of a season's light curves would hold them.
const download::DataSet& manyShortCurves() {
  static const download::DataSet d = [] {
    download::DataSet data = openTable(bench::fullMemory());
    for (size_t i = 0; i < data.rows.size(); ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "C%05zu", i / 8);
      data.rows[i].name = QByteArray(name);
    }
    return data;
  }();
  return d;
}

void fitTable(benchmark::State& state, const download::DataSet& data, analysis::Model model) {
  size_t curves = 0, ok = 0;
  for (auto _ : state) {
    const std::vector<analysis::CurveFit> fits = analysis::fitCurves(data, model);
    const QByteArray csv = analysis::fitTableCsv(fits);
    benchmark::DoNotOptimize(csv.constData());
    curves = fits.size();
    ok = 0;
    for (const auto& f : fits) ok += f.fit.ok();
  }
  state.counters["curves"] = double(curves);
  state.counters["ok"] = double(ok);
  if (data.rows.size() != size_t(bench::kFullRecords)) state.SkipWithError("not a full memory");
}

void BM_FitFullMemoryFewCurves(benchmark::State& state) {
  fitTable(state, fewLongCurves(), analysis::Model(state.range(0)));
}
BENCHMARK(BM_FitFullMemoryFewCurves)
    ->Arg(int(analysis::Model::Nrh))
    ->Arg(int(analysis::Model::Exp))
    ->Unit(benchmark::kMillisecond);

void BM_FitFullMemoryManyCurves(benchmark::State& state) {
  fitTable(state, manyShortCurves(), analysis::Model(state.range(0)));
}
BENCHMARK(BM_FitFullMemoryManyCurves)
    ->Arg(int(analysis::Model::Nrh))
    ->Arg(int(analysis::Model::Exp))
    ->Unit(benchmark::kMillisecond);

void fitChoice(benchmark::State& state, const download::DataSet& data, const analysis::FitChoice& choice) {
  size_t rows = 0;
  for (auto _ : state) {
    const std::vector<analysis::CurveFit> fits = analysis::fitCurves(data, choice);
    const QByteArray csv = analysis::fitTableCsv(fits);
    benchmark::DoNotOptimize(csv.constData());
    rows = fits.size();
  }
  state.counters["rows"] = double(rows);
}

// --model all: the four models per curve and their AICc; 0 the few long
// curves of a full memory, 1 its 16,384 curves of eight levels.
void BM_FitAllModelsFullMemory(benchmark::State& state) {
  fitChoice(state, state.range(0) ? manyShortCurves() : fewLongCurves(), *analysis::parseFitChoice("all"));
}
BENCHMARK(BM_FitAllModelsFullMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --model all --ci over the sample memory's open-path curves.
void BM_FitIntervalsSampleMemory(benchmark::State& state) {
  static const download::DataSet sample = openTable(sim::sampleMemory());
  analysis::FitChoice choice = *analysis::parseFitChoice("all");
  choice.intervals = true;
  fitChoice(state, sample, choice);
}
BENCHMARK(BM_FitIntervalsSampleMemory)->Unit(benchmark::kMillisecond);

// One eight-level curve fitted with nrh and its four intervals profiled.
void BM_FitIntervalsOneCurve(benchmark::State& state) {
  const std::vector<analysis::LightCurve> curves = analysis::lightCurves(manyShortCurves());
  const analysis::LightCurve& c = curves.front();
  for (auto _ : state) {
    analysis::FitResult f = analysis::fitLightCurve(c.points, analysis::Model::Nrh);
    analysis::profileIntervals(c.points, {}, f);
    benchmark::DoNotOptimize(f.ciHigh.amax);
  }
}
BENCHMARK(BM_FitIntervalsOneCurve)->Unit(benchmark::kMicrosecond);

}  // namespace
