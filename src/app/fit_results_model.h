// The results table of the analysis window: one row per curve, the columns
// and cells of the fit table text (`phylomet-cli fit`), shown rounded.
#pragma once

#include "analysis/fit_table.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QStringList>
#include <vector>

namespace app {

class FitResultsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Qt::DisplayRole: the cell rounded for reading; kExactRole (and the tool
  // tip): the cell as the fit table's CSV holds it.
  static constexpr int kExactRole = Qt::UserRole;

  explicit FitResultsModel(QObject* parent = nullptr);

  void setFits(std::vector<analysis::CurveFit> fits);
  // One row, as a curve is shown, hidden or fitted again.
  void insertFit(size_t row, analysis::CurveFit fit);
  void removeFit(size_t row);
  void setFit(size_t row, analysis::CurveFit fit);
  // The fit table's text of the rows shown (header first, UTF-8, no BOM).
  QByteArray csv() const { return analysis::fitTableCsv(fits_); }
  const std::vector<analysis::CurveFit>& fits() const { return fits_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // A row's cells are made when first asked for: a full memory holds 16,384
  // curves, and a view asks for a few dozen rows.
  const QStringList& row(size_t i) const;

  std::vector<analysis::CurveFit> fits_;
  QStringList header_;
  mutable std::vector<QStringList> rows_;
};

// One line of the fit table's CSV split into its cells (quotes undone).
QStringList splitCsvLine(const QString& line);

}  // namespace app
