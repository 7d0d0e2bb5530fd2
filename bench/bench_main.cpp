// main() of the benchmarks, and the QApplication the window benchmarks need
// (offscreen unless told otherwise), made on first use.
#include "full_buffer.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace bench {

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "phylomet_bench";
  static char* argv[] = {name, nullptr};
  // Never destroyed: as a static it went after the fixtures' widgets and
  // Qt's own statics at exit, and the run ended in a crash.
  new QApplication(argc, argv);
}

}  // namespace bench

BENCHMARK_MAIN();
