// The free plot of the analysis window: any numeric column of the table (or
// the date-time) against any other, the records of the checked curves in the
// curves' colours. Zoom and pan as every plot; the point under the cursor
// named in a tool tip.
#pragma once

#include "download/measurement.h"

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QCustomPlot;
class QCPGraph;

namespace analysis {
struct LightCurve;
}

namespace app {

class PlotNavigation;

// A column of the free plot: the date-time or one quantity.
struct PlotColumn {
  bool time = false;
  download::Quantity quantity = download::Quantity::Pn;
  bool operator==(const PlotColumn&) const = default;
};

// Axis label: "Pn (umol/m2/s)", or the date-time's.
QString columnLabel(const PlotColumn& c);
// The value a record has in the column (seconds since the epoch for the
// date-time); NaN when it has none.
double columnValue(const download::Measurement& m, const PlotColumn& c);

// Per row of the data set, the index of its curve in curves (-1 for none):
// rows without PAR or Pn belong to their curve too.
std::vector<int> curveOfRows(const download::DataSet& data, const std::vector<analysis::LightCurve>& curves);

class FreePlot : public QWidget {
  Q_OBJECT
 public:
  // A colour's graph per curve colour, then one for rows of no curve, drawn beneath.
  static constexpr size_t kNoCurveGraph = 8;
  // A point under the cursor this close (pixels) is named; nearer still, the
  // mark covers the cursor and the one drawn on top is named.
  static constexpr double kHoverRadius = 8;
  static constexpr double kMarkRadius = 2.5;

  explicit FreePlot(QWidget* parent = nullptr);
  ~FreePlot() override;

  // A new table: every record drawn in the first curve colour until setCurves.
  void setDataSet(std::shared_ptr<const download::DataSet> data);
  // Per row its curve (or -1: drawn grey), per curve whether it is checked:
  // rows of unchecked curves are not drawn. Sizes that do not fit the data
  // set leave every row drawn, as without curves.
  void setCurves(std::vector<int> curveOfRow, std::vector<bool> shown);
  // One curve checked or unchecked: only its colour is drawn again.
  void setCurveShown(size_t curve, bool shown);
  // Chooses the columns (as the two lists would) and redraws.
  void setColumns(const PlotColumn& x, const PlotColumn& y);
  PlotColumn xColumn() const;
  PlotColumn yColumn() const;

  QCustomPlot* plot() const { return plot_; }
  QComboBox* xList() const { return xList_; }
  QComboBox* yList() const { return yList_; }
  PlotNavigation* navigation() const { return navigation_; }
  // The graph of a curve colour (0..7) or of rows without a curve (kNoCurveGraph).
  QCPGraph* colourGraph(size_t graph) const { return graphs_[graph]; }
  // Points drawn (records of shown curves with a value in both columns).
  int pointCount() const;

  // The row of the point under pos (the plot's pixels), if any.
  std::optional<size_t> rowAt(const QPointF& pos) const;
  // Its tool tip; empty when there is none.
  QString tipAt(const QPointF& pos) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillLists();
  void readColumns();
  void sortRows();
  void fillGraph(size_t graph);
  void fitRanges();
  void redraw();
  void redrawKeepingView();
  size_t graphOf(size_t row) const;
  bool drawn(size_t row) const;

  std::shared_ptr<const download::DataSet> data_;
  std::vector<double> times_;    // per row, the date-time's column value
  std::vector<double> xs_, ys_;  // per row, the chosen columns' values
  std::vector<int> curveOfRow_;  // empty: no curves, every row in the first colour
  std::vector<bool> shown_;
  // Per graph, its rows in the order drawn: by key, rows of one key in table order.
  std::array<std::vector<uint32_t>, kNoCurveGraph + 1> rows_;
  std::array<QCPGraph*, kNoCurveGraph + 1> graphs_{};
  QComboBox* xList_;
  QComboBox* yList_;
  QCustomPlot* plot_;
  PlotNavigation* navigation_;
  // The drawn points by pixel, rebuilt when the ranges, the size or the points change.
  struct HoverIndex;
  std::unique_ptr<HoverIndex> hover_;
  uint64_t generation_ = 0;  // of the points drawn
};

}  // namespace app
