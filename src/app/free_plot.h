// The free plot of the analysis window: any numeric column of the table (or
// the date-time) against any other, for every record, as one scatter.
#pragma once

#include "download/measurement.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QCustomPlot;

namespace app {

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

class FreePlot : public QWidget {
  Q_OBJECT
 public:
  explicit FreePlot(QWidget* parent = nullptr);

  void setDataSet(std::shared_ptr<const download::DataSet> data);
  // Chooses the columns (as the two lists would) and redraws.
  void setColumns(const PlotColumn& x, const PlotColumn& y);
  PlotColumn xColumn() const;
  PlotColumn yColumn() const;

  QCustomPlot* plot() const { return plot_; }
  QComboBox* xList() const { return xList_; }
  QComboBox* yList() const { return yList_; }
  // Points drawn (records with a value in both columns).
  int pointCount() const;

 private:
  void fillLists();
  void redraw();

  std::shared_ptr<const download::DataSet> data_;
  std::vector<double> times_;  // per row, the date-time's column value
  QComboBox* xList_;
  QComboBox* yList_;
  QCustomPlot* plot_;
};

}  // namespace app
