// 实时曲线: strip charts of online work's readings against time over shaded
// stages, the measurements' results as points and as a list, the stability
// verdict of the open-path gas stage and the session log's CSV.
#pragma once

#include "common/failure.h"
#include "app/figure_options_dialog.h"
#include "app/live_traces.h"
#include "app/save_dialog.h"
#include "app/stage_spans.h"
#include "download/csv_export.h"
#include "online/stability.h"
#include "session/session.h"

#include <QWidget>
#include <array>
#include <memory>

class QCustomPlot;
class QCPGraph;
class QComboBox;
class QFileDialog;
class QLayout;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace app {

class LiveResults;
class PlotNavigation;

class LiveChartWindow : public QWidget {
  Q_OBJECT
 public:
  // Shows the session's log so far and listens to online work from then on.
  explicit LiveChartWindow(session::Session& session, QWidget* parent = nullptr);
  ~LiveChartWindow() override;

  static constexpr int kPlotCount = 2;
  // The spans offered, in seconds; 0 is the whole session.
  static constexpr std::array<int, 5> kSpans = {60, 120, 300, 600, 0};

  // One frame appended (as the listener does); redrawn when shown.
  void addFrame(const online::LiveFrame& frame);
  // Redraws at once (the benchmark's measure).
  void redrawNow();

  void setSpanSeconds(int seconds);
  void setTraceShown(int plot, Trace trace, bool shown);
  common::Failure saveLog(const QByteArray& path);
  // Runs the save dialogs of 保存记录 and 导出图; tests replace it. False when the user cancels.
  DialogRunner runSaveDialog;
  // Runs the figure's size dialog; tests replace it.
  FigureDialogRunner runFigureDialog;
  QPushButton* saveButton() const { return save_; }
  QPushButton* exportButton() const { return export_; }

  // Both plots as one figure (upper above lower, one legend), as they show now.
  std::unique_ptr<QCustomPlot> figure() const;
  common::Failure exportFigure(const QString& path, const FigureOptions& options);

  QCustomPlot* plot(int i) const { return plots_[size_t(i)].plot; }
  // Zoom and pan of plot i: while the user's zoom holds, the plot stops
  // following new frames; its reset follows them again.
  PlotNavigation* navigation(int i) const { return plots_[size_t(i)].navigation; }
  QCPGraph* graph(int plot, Trace t) const { return plots_[size_t(plot)].graphs[size_t(t)]; }
  const StageSpans& stageSpans() const { return spans_; }
  StageSpanLayer* spanLayer(int plot) const { return plots_[size_t(plot)].spans; }
  LiveResults* results() const { return results_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // A plot, a graph per trace on it and the list that shows and hides them.
  struct PlotView {
    QCustomPlot* plot = nullptr;
    std::array<QCPGraph*, kTraceCount> graphs{};
    QListWidget* list = nullptr;
    PlotNavigation* navigation = nullptr;
    StageSpanLayer* spans = nullptr;
    // Each value axis's label: whole, and its units alone where that is too long.
    std::array<QString, 2> label, shortLabel;
  };
  void buildUi();
  QLayout* buildBar();
  QCustomPlot* buildPlot(int p, QWidget* plots);
  QWidget* buildTraceList(int p, QWidget* side);
  QWidget* buildVerdict(QWidget* side);
  QWidget* buildStability(QWidget* side);
  void applySpan();
  void fitRanges(int plot);
  void fitAxisLabels(int plot);
  void updateLegend(int plot);
  void updateStability();
  void updateStatus();
  void clearTraces();
  void saveClicked();
  void exportClicked();
  void replot();

  session::Session& session_;
  int listener_ = 0;
  int spanSeconds_ = 120;
  double lastSeconds_ = 0;
  uint32_t sessionNumber_ = 0;
  uint16_t lastStage_ = 0;
  std::array<bool, kTraceCount> carried_{};
  std::array<PlotView, kPlotCount> plots_{};
  StageSpans spans_;
  struct StabilityRow {
    QLabel* slope;
    QLabel* sd;
    QLabel* mark;
    QDoubleSpinBox* slopeLimit;
    QDoubleSpinBox* sdLimit;
    int shown = -1;  // the mark's state last set: -1 none, 0 not stable, 1 stable, 2 not judged
  };
  std::array<StabilityRow, online::kQuantityCount> rows_{};
  QLabel* stabilityNote_ = nullptr;
  QFrame* verdictBox_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* held_ = nullptr;
  int verdictShown_ = -1;  // as StabilityRow::shown
  LiveResults* results_ = nullptr;
  QComboBox* span_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* export_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  QLabel* status_ = nullptr;
  QString saveFailure_;  // why the last save failed, while the log stays unsaved
  QString figureMessage_;
};

}  // namespace app
