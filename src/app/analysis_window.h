// The analysis window (光响应曲线): the light-response curves of the table the
// main window shows, their fits and results, a free plot of any column
// against any other, and exports for a paper. It only draws: curves, fits
// and statistics come from src/analysis.
#pragma once

#include "common/failure.h"
#include "analysis/fit_table.h"
#include "app/figure_options_dialog.h"
#include "app/save_dialog.h"
#include "download/csv_export.h"
#include "download/results_table.h"

#include <QHash>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QUndoStack;

class QCheckBox;
class QComboBox;
class QCPGraph;
class QCPLayer;
class QCPTextElement;
class QAction;
class QMenuBar;
class QCustomPlot;
class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace app {

class FitLines;
class FitResultsModel;
class FreePlot;
class PlotNavigation;
class LeftOutStore;

// What the window fits with, kept between runs by the settings.
struct AnalysisChoices {
  analysis::Model model = analysis::Model::Nrh;
  bool compare = false, bestOnly = false;  // every model by AICc, all rows or the best
  bool intervals = false;
  analysis::Grouping grouping = analysis::Grouping::Name;
  bool operator==(const AnalysisChoices&) const = default;
};

class AnalysisWindow : public QWidget {
  Q_OBJECT
 public:
  // Follows the table: every refill (a download, a file, the other mode) is
  // read again. The table (and the store, when given) must outlive the
  // window; without a store, points left out last as long as the window.
  explicit AnalysisWindow(const download::ResultsTable& table, QWidget* parent = nullptr, LeftOutStore* store = nullptr,
                          const AnalysisChoices& choices = {});
  ~AnalysisWindow() override;

  // Runs the save dialog of both exports; tests replace it. False when the user cancels.
  DialogRunner runSaveDialog;
  // Runs the figure's size dialog after the name is chosen; tests replace it.
  FigureDialogRunner runFigureDialog;

  analysis::Model model() const { return model_; }
  void setModel(analysis::Model m);
  // Every model per curve compared by AICc (the results show each curve's
  // rows, or only its best; the plot draws the best), or one model again.
  void setComparison(bool compare, bool bestOnly);
  bool comparing() const { return compare_; }
  // Profile-likelihood intervals in the results (slower: a few refits per parameter).
  void setIntervals(bool on);
  // Curves by name, or by name and day.
  void setGrouping(analysis::Grouping g);
  analysis::Grouping grouping() const { return grouping_; }
  AnalysisChoices choices() const { return {model_, compare_, bestOnly_, intervals_, grouping_}; }
  // Leaves a point out of its curve's fit, or puts it back, as a click on it
  // does (one step to undo).
  void togglePoint(size_t curve, size_t point);
  // Puts back every left-out point of a curve (one step to undo).
  void putBackAll(size_t curve);
  bool isExcluded(size_t curve, size_t point) const;
  const std::vector<analysis::LightCurve>& curves() const { return curves_; }
  const analysis::FitResult& fitOf(size_t curve) const { return fits_[curve]; }
  // A point of a shown curve within a few pixels of a position on the curve
  // plot (widget pixels): of the curves with one there, the one drawn on top
  // (listed last); of its points there, the nearest. False when none.
  bool pointAt(const QPointF& pos, size_t* curve, size_t* point) const;
  // "LEAF0008 (PAR 2000, Pn 17.82)": the record a point is.
  QString pointText(size_t curve, size_t point) const;
  // The curve whose residuals and band are drawn (the list's current), or -1.
  int selectedCurve() const;
  QUndoStack* undoStack() const { return undo_; }
  // A table of many curves (or every model with intervals) is fitted on a
  // thread of its own; the results table fills when it is done.
  bool fitting() const;
  void waitForFits();

  // Exports, as the buttons do after their dialog.
  common::Failure exportResults(const QString& path);
  // The rows of the results table, as exportResults writes them (the fits finished first).
  const std::vector<analysis::CurveFit>& resultFits();
  // The records the curves are made of, and per record whether it is left out.
  std::shared_ptr<const download::DataSet> records() const { return data_; }
  analysis::PointMask leftOutRows() const;
  // Without options: 640 x 480 at 96 dpi (a PNG at 300 dpi over the same inches).
  common::Failure exportFigure(const QString& path, const std::optional<FigureOptions>& options = {});

  QCustomPlot* curvePlot() const { return curvePlot_; }
  QCustomPlot* residualPlot() const { return residualPlot_; }
  QComboBox* groupList() const { return groupList_; }
  FreePlot* freePlot() const { return freePlot_; }
  QListWidget* curveList() const { return curveList_; }
  QComboBox* modelList() const { return modelList_; }
  QCheckBox* intervalsBox() const { return intervalsBox_; }
  QTableView* resultsView() const { return resultsView_; }
  QTabWidget* tabs() const { return tabs_; }
  QPushButton* exportResultsButton() const { return exportResultsButton_; }
  QPushButton* exportFigureButton() const { return exportFigureButton_; }
  QLabel* statusLine() const { return status_; }

 Q_SIGNALS:
  // The model, the comparison, the intervals or the grouping changed.
  void choicesChanged();

 private:
  QMenuBar* makeMenus();
  void reload();
  void showModelTitle();
  // Applies left-out marks (an undo step's, or its reverse) and refits the curves they touch.
  void applyMarks(const std::vector<QByteArray>& keys, bool out);
  void pushMarks(std::vector<QByteArray> keys, bool out, const QString& text);
  const download::Measurement* measurementOf(size_t curve, size_t point) const;
  void drawSelected();
  void plotHovered(QMouseEvent* event);
  void refitAll();
  void stopFitting();
  void fitsArrived(quint64 generation);
  void showFitProgress();
  void sayWhatIsShown();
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
  // A curve's row of the results, its left-out points named.
  analysis::CurveFit resultRow(size_t curve) const;
  void curveChecked(QListWidgetItem* item);
  void exportResultsClicked();
  void exportFigureClicked();
  void say(const QString& text);
  QString undrawnText() const;

  const download::ResultsTable& table_;
  std::shared_ptr<const download::DataSet> data_;
  analysis::Model model_ = analysis::Model::Nrh;
  analysis::Grouping grouping_ = analysis::Grouping::Name;
  LeftOutStore* store_;
  QUndoStack* undo_;
  std::vector<analysis::LightCurve> curves_;
  std::vector<analysis::PointMask> excluded_;
  // Per row of the data set, its curve and point (or none), and a row's key
  // to its row, made when an undo step first needs it.
  struct PointRef {
    size_t curve = SIZE_MAX, point = 0;
  };
  std::vector<PointRef> pointOfRow_;
  QHash<QByteArray, size_t> rowOfKey_;
  std::vector<analysis::FitResult> fits_;  // per curve, the fit drawn
  bool compare_ = false, bestOnly_ = false, intervals_ = false;
  std::vector<std::vector<analysis::CurveFit>> compared_;  // per curve, every model's fit when comparing
  std::vector<bool> shown_;
  std::vector<QString> undrawable_;  // per curve, why it is not drawn

  QListWidget* curveList_;
  QComboBox* modelList_;
  QCheckBox* intervalsBox_;
  QComboBox* groupList_;
  QTabWidget* tabs_;
  QCustomPlot* curvePlot_;
  QCustomPlot* residualPlot_;
  PlotNavigation* curveNavigation_ = nullptr;
  QCPTextElement* modelTitle_ = nullptr;
  QCPTextElement* residualTitle_ = nullptr;
  QAction* putBackAction_ = nullptr;
  QCPGraph* bandLow_ = nullptr;
  QCPGraph* bandHigh_ = nullptr;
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
  struct FitJob;
  std::unique_ptr<FitJob> job_;
  quint64 fitGeneration_ = 0;
  std::vector<bool> refittedDuringJob_;
  QTimer* fitProgress_;
};

}  // namespace app
