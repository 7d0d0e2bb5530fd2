// Shows the analysis window over the sample memory for the user guide's
// screenshots (scripts/screenshot-analysis): the open-path curves with their
// fits, one point left out, the selected curve's band and residuals.
// analysis_window_shot [SECONDS [curves|zoom|free [zh|en]]]; zoom: the plot
// zoomed into LEAF's bright end; figure: exported as a file.
#include "app/analysis_window.h"
#include "i18n/language.h"
#include "sim/sample_memory.h"

#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include "app/qcustomplot_include.h"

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
  const QByteArray what = argc > 2 ? QByteArray(argv[2]) : QByteArray("curves");
  if (what == "free") window.tabs()->setCurrentIndex(1);
  window.show();
  if (what == "zoom")
    QTimer::singleShot(500, &window, [&window] {
      // Four wheel steps over LEAF's bright end, as a user zooms.
      QCustomPlot* plot = window.curvePlot();
      const QPointF at(plot->xAxis->coordToPixel(1750), plot->yAxis->coordToPixel(17));
      QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 4 * 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(plot, &wheel);
    });
  // figure: the light-response plot exported at the figure dialog's first size, to argv[4].
  if (what == "figure" && argc > 4)
    QTimer::singleShot(500, &window, [&window, &app, argv] {
      const common::Failure f = window.exportFigure(QString::fromLocal8Bit(argv[4]), app::lastFigureOptions());
      app.exit(f ? 1 : 0);
    });
  QTimer::singleShot(argc > 1 ? QByteArray(argv[1]).toInt() * 1000 : 10000, &app, &QApplication::quit);
  return app.exec();
}
