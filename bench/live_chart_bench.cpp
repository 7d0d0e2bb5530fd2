// Benchmark of the 实时曲线 window: one live frame appended and both plots
// redrawn with 24 hours of frames held and a 10-minute span shown.
#include "app/Unit1.h"
#include "app/live_chart_window.h"
#include "full_buffer.h"
#include "sim/online_script.h"
#include "sim/sim_platform.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

online::LiveFrame simFrame(const sim::OnlineScript& script, double t) {
  online::LiveFrame f;
  f.seconds = t;
  f.session = 1;
  f.fileName = QStringLiteral("LEAF0001");
  f.payload = script.frameAt(t);
  return f;
}

void BM_LiveChartAppendAndRedraw(benchmark::State& state) {
  bench::ensureApplication();
  sim::SimPlatform platform;
  TForm1 form{platform};
  session::Session& session = form.session();
  const sim::OnlineScript script;
  double t = 0;
  for (size_t i = 0; i < online::SessionLog::kCapacity; ++i, t += 0.5) session.sessionLog.add(simFrame(script, t));
  app::LiveChartWindow window(session);
  window.setSpanSeconds(600);
  window.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    const online::LiveFrame f = simFrame(script, t);
    session.sessionLog.add(f);  // full: the oldest frame goes
    window.addFrame(f);
    window.redrawNow();
    t += 0.5;
  }
  state.counters["frames_held"] = double(session.sessionLog.frames().size());
}
BENCHMARK(BM_LiveChartAppendAndRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
