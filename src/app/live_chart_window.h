// 实时曲线: strip charts of online work's readings against time, the
// measurements' results as points, the stability read-out of the open-path
// gas stage and the session log's CSV.
#pragma once

#include "common/failure.h"
#include "app/live_traces.h"
#include "app/save_dialog.h"
#include "download/csv_export.h"
#include "online/stability.h"
#include "session/session.h"

#include <QWidget>
#include <array>

class QCustomPlot;
class QCPGraph;
class QComboBox;
class QLayout;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace app {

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
  // Runs the save dialog of 保存记录; tests replace it. False when the user cancels.
  DialogRunner runSaveDialog;
  QPushButton* saveButton() const { return save_; }

  QCustomPlot* plot(int i) const { return plots_[size_t(i)].plot; }
  // Zoom and pan of plot i: while the user's zoom holds, the plot stops
  // following new frames; its reset follows them again.
  PlotNavigation* navigation(int i) const { return plots_[size_t(i)].navigation; }
  QCPGraph* graph(int plot, Trace t) const { return plots_[size_t(plot)].graphs[size_t(t)]; }

 private:
  // A plot, a graph per trace on it and the list that shows and hides them.
  struct PlotView {
    QCustomPlot* plot = nullptr;
    std::array<QCPGraph*, kTraceCount> graphs{};
    QListWidget* list = nullptr;
    PlotNavigation* navigation = nullptr;
  };
  void buildUi();
  QLayout* buildBar();
  QWidget* buildPlot(int p, QWidget* plots, QWidget* side);
  QWidget* buildStability(QWidget* side);
  void applySpan();
  void fitRanges(int plot);
  void updateLegend(int plot);
  void updateStability();
  void updateStatus();
  void clearTraces();
  void saveClicked();
  void replot();

  session::Session& session_;
  int listener_ = 0;
  int spanSeconds_ = 120;
  double lastSeconds_ = 0;
  uint32_t sessionNumber_ = 0;
  uint16_t lastStage_ = 0;
  std::array<bool, kTraceCount> carried_{};
  std::array<PlotView, kPlotCount> plots_{};
  struct StabilityRow {
    QLabel* slope;
    QLabel* sd;
    QLabel* mark;
    QDoubleSpinBox* slopeLimit;
    QDoubleSpinBox* sdLimit;
  };
  std::array<StabilityRow, online::kQuantityCount> rows_{};
  QLabel* stabilityNote_ = nullptr;
  QComboBox* span_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* status_ = nullptr;
  QString saveMessage_;
};

}  // namespace app
