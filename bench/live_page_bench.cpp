// Benchmark of the online page: one gas-reading frame shown in the window,
// its labels looked up in the interface language (0: Chinese, 1: English).
#include "app/Unit1.h"
#include "full_buffer.h"
#include "i18n/language.h"
#include "online/live_display.h"
#include "online/live_status_frame.h"
#include "sim/online_script.h"
#include "sim/sim_platform.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LivePageGasFrame(benchmark::State& state) {
  bench::ensureApplication();
  i18n::useLanguage(state.range(0) ? i18n::Language::English : i18n::Language::Chinese);
  sim::SimPlatform platform;
  TForm1 form{platform};
  const auto payload = sim::OnlineScript().frameAt(sim::OnlineScript::kOpenGas + 10);
  const online::LiveStatusFrame frame(payload.data());
  QString fileName = QStringLiteral("LEAF");
  for (auto _ : state) online::ShowWorkAndMeasInfo(form, frame, fileName);
  i18n::useLanguage(i18n::Language::Chinese);
}
BENCHMARK(BM_LivePageGasFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
