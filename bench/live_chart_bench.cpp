// Benchmark of the 实时曲线 window: one live frame appended and both plots
// redrawn with 24 hours of frames held and a 10-minute span shown: the traces,
// the stages' spans behind them, the stability verdict and the results list.
#include "app/Unit1.h"
#include "app/live_chart_window.h"
#include "app/live_results.h"
#include "full_buffer.h"
#include "sim/online_script.h"
#include "sim/sim_platform.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Frames as online work hands them on: the clock, the file name and the
// open path's stability judged on the way.
struct Frames {
  const sim::OnlineScript script;
  online::StabilityWatch& watch;
  std::optional<online::StageVerdict> lastGas;

  online::LiveFrame at(double t) {
    online::LiveFrame f;
    f.seconds = t;
    f.session = 1;
    f.payload = script.frameAt(t);
    f.clock = QDateTime(QDate(2026, 12, 15), QTime(8, 0)).addMSecs(qint64(t * 1000));
    const uint16_t stage = f.stage();
    if (online::isGasStage(stage)) f.fileName = QStringLiteral("LEAF0001");
    watch.add(f);
    if (stage == online::StageOpenGas) lastGas = f.stability = watch.current();
    else if (stage == online::StageOpenResults) f.stability = lastGas;
    else lastGas.reset();
    return f;
  }
};

void BM_LiveChartAppendAndRedraw(benchmark::State& state) {
  bench::ensureApplication();
  sim::SimPlatform platform;
  TForm1 form{platform};
  session::Session& session = form.session();
  Frames frames{{}, session.online.stability(), {}};
  double t = 0;
  for (size_t i = 0; i < online::SessionLog::kCapacity; ++i, t += 0.5) session.sessionLog.add(frames.at(t));
  app::LiveChartWindow window(session);
  window.setSpanSeconds(600);
  window.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    const online::LiveFrame f = frames.at(t);
    session.sessionLog.add(f);  // full: the oldest frame goes
    window.addFrame(f);
    window.redrawNow();
    t += 0.5;
  }
  state.counters["frames_held"] = double(session.sessionLog.frames().size());
  state.counters["spans_held"] = double(window.stageSpans().spans().size());
  state.counters["results_listed"] = double(window.results()->topLevelItemCount());
}
BENCHMARK(BM_LiveChartAppendAndRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
