// Shows the analysis window over the sample memory for the user guide's
// screenshot (scripts/screenshot-analysis): the open-path curves with their
// fits, one point left out. analysis_window_shot [SECONDS [curves|free [zh|en]]].
#include "app/analysis_window.h"
#include "i18n/language.h"
#include "sim/sample_memory.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  i18n::useLanguage(argc > 3 && QByteArray(argv[3]) == "en" ? i18n::Language::English : i18n::Language::Chinese);
  const QByteArray image = sim::sampleMemory();
  download::ResultsTable table;
  table.fill(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), download::PathMode::OpenPath);
  app::AnalysisWindow window(table);
  window.togglePoint(0, 0);
  window.move(0, 0);
  window.resize(1280, 800);
  if (argc > 2 && QByteArray(argv[2]) == "free") window.tabs()->setCurrentIndex(1);
  window.show();
  QTimer::singleShot(argc > 1 ? QByteArray(argv[1]).toInt() * 1000 : 10000, &app, &QApplication::quit);
  return app.exec();
}
