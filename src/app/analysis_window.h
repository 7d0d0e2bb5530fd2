// The analysis window (光响应曲线): the light-response curves of the table the
// main window shows, their fits and results, a free plot of any column
// against any other, and exports for a paper. It only draws: curves, fits
// and statistics come from src/analysis.
#pragma once

#include "common/failure.h"
#include "analysis/fit_table.h"
#include "app/save_dialog.h"
#include "download/csv_export.h"
#include "download/results_table.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QCPGraph;
class QCPLayer;
class QCustomPlot;
class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableView;

namespace app {

class FitLines;
class FitResultsModel;
class FreePlot;

class AnalysisWindow : public QWidget {
  Q_OBJECT
 public:
  // Follows the table: every refill (a download, a file, the other mode) is
  // read again. The table must outlive the window.
  explicit AnalysisWindow(const download::ResultsTable& table, QWidget* parent = nullptr);
  ~AnalysisWindow() override;

  // Runs the save dialog of both exports; tests replace it. False when the user cancels.
  DialogRunner runSaveDialog;

  analysis::Model model() const { return model_; }
  void setModel(analysis::Model m);
  // Every model per curve compared by AICc (the results show each curve's
  // rows, or only its best; the plot draws the best), or one model again.
  void setComparison(bool compare, bool bestOnly);
  bool comparing() const { return compare_; }
  // Profile-likelihood intervals in the results (slower: a few refits per parameter).
  void setIntervals(bool on);
  // Leaves a point out of its curve's fit, or puts it back, as a click on it does.
  void togglePoint(size_t curve, size_t point);
  bool isExcluded(size_t curve, size_t point) const;
  const std::vector<analysis::LightCurve>& curves() const { return curves_; }
  // The curve and point drawn nearest to a position on the curve plot
  // (widget pixels), within a few pixels; false when none.
  bool pointAt(const QPointF& pos, size_t* curve, size_t* point) const;

  // Exports, as the buttons do after their dialog.
  common::Failure exportResults(const QString& path);
  common::Failure exportFigure(const QString& path);

  QCustomPlot* curvePlot() const { return curvePlot_; }
  FreePlot* freePlot() const { return freePlot_; }
  QListWidget* curveList() const { return curveList_; }
  QComboBox* modelList() const { return modelList_; }
  QCheckBox* intervalsBox() const { return intervalsBox_; }
  QTableView* resultsView() const { return resultsView_; }
  QTabWidget* tabs() const { return tabs_; }
  QPushButton* exportResultsButton() const { return exportResultsButton_; }
  QPushButton* exportFigureButton() const { return exportFigureButton_; }
  QLabel* statusLine() const { return status_; }

 private:
  void reload();
  void refitAll();
  void refit(size_t curve);
  void fitCurve(size_t curve);
  void showResults();
  void redrawCurves();
  // After one curve was shown, hidden or refitted.
  void redrawCurve(size_t curve);
  void fillColour(size_t colour);
  size_t drawnExtents(double* parMax, double* pnMin, double* pnMax) const;
  void setRanges();
  size_t resultsRow(size_t curve) const;
  void curveChecked(QListWidgetItem* item);
  void plotClicked(QMouseEvent* event);
  void exportResultsClicked();
  void exportFigureClicked();
  void say(const QString& text);
  QString undrawnText() const;

  const download::ResultsTable& table_;
  std::shared_ptr<const download::DataSet> data_;
  analysis::Model model_ = analysis::Model::Nrh;
  std::vector<analysis::LightCurve> curves_;
  std::vector<analysis::PointMask> excluded_;
  std::vector<analysis::FitResult> fits_;  // per curve, the fit drawn
  bool compare_ = false, bestOnly_ = false, intervals_ = false;
  std::vector<std::vector<analysis::CurveFit>> compared_;  // per curve, every model's fit when comparing
  std::vector<bool> shown_;
  std::vector<QString> undrawable_;  // per curve, why it is not drawn

  QListWidget* curveList_;
  QComboBox* modelList_;
  QCheckBox* intervalsBox_;
  QTabWidget* tabs_;
  QCustomPlot* curvePlot_;
  std::vector<FitLines*> fitLines_;  // per colour, each on its own layer
  std::vector<QCPLayer*> fitLayers_, pointLayers_;
  bool drawnByColour_ = false;
  std::vector<double> pars_;  // where the fitted lines are drawn
  double parMax_ = 0, pnMin_ = 0, pnMax_ = 0;
  QTableView* resultsView_;
  FitResultsModel* results_;
  FreePlot* freePlot_;
  QPushButton* exportResultsButton_;
  QPushButton* exportFigureButton_;
  QLabel* status_;
  QFileDialog* saveDialog_;
};

}  // namespace app
