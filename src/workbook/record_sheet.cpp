/*
 * Presents the measurements of one path mode as a sheet, in the order the data set holds them. The
 * constructor does the selecting: it notes the indices of the matching rows and describes each
 * column that isn't blank in three parallel vectors. cell() then looks up the data row, the kind
 * of content and the quantity by index. The data set is held by reference, so its rows must not
 * change while the sheet is in use.
 */
#include "download/cell_text.h"
#include "workbook/sheets.h"

#include <algorithm>

namespace workbook {

namespace {

const char* const kFormats[] = {"0", "0.0", "0.00", "0.000"};

class RecordSheet : public SheetSource {
 public:
  RecordSheet(const download::DataSet& data, download::PathMode mode) : data_(data), mode_(mode) {
    for (size_t i = 0; i < data.rows.size(); ++i)
      if (data.rows[i].mode == mode) rows_.push_back(i);
    // The table's blank columns are left out.
    for (int c = 0; c < download::kGridColumns; ++c) {
      const download::ColumnContent content = download::columnContent(mode, c);
      if (content == download::ColumnContent::Blank) continue;
      Column col{download::headerText(mode, c), CellKind::Text};
      if (content == download::ColumnContent::DateTime) col.kind = CellKind::DateTime;
      if (content == download::ColumnContent::Number) {
        col.kind = CellKind::Number;
        // Clamped to the formats that exist: a column with more than three decimals shows three.
        col.numberFormat = kFormats[std::clamp(download::columnDecimals(mode, c), 0, 3)];
      }
      columns_.push_back(col);
      contents_.push_back(content);
      // Stored for text and time columns too, so that one index fits all three vectors.
      quantities_.push_back(download::columnQuantity(mode, c));
    }
  }

  QString name() const override {
    return mode_ == download::PathMode::OpenPath ? QStringLiteral("Open path") : QStringLiteral("Closed path");
  }
  const std::vector<Column>& columns() const override { return columns_; }
  size_t rowCount() const override { return rows_.size(); }
  void cell(size_t row, size_t column, Cell& out) const override {
    const download::Measurement& m = data_.rows[rows_[row]];
    switch (contents_[column]) {
      case download::ColumnContent::FileName: out.setText(download::recordLabel(m).toUtf8()); break;
      case download::ColumnContent::DateTime: out.setTime(m.time); break;
      case download::ColumnContent::ModeText: out.setText(download::modeText(m.mode).toUtf8()); break;
      case download::ColumnContent::Number: out.setNumber(m.value(quantities_[column])); break;
      // Not reached, as the constructor skips blank columns; it completes the switch.
      case download::ColumnContent::Blank: break;
    }
  }

 private:
  const download::DataSet& data_;
  download::PathMode mode_;
  // Indices into data_.rows: with modes open, closed, open, the open sheet holds 0 and 2, and its
  // row 1 is data row 2.
  std::vector<size_t> rows_;
  std::vector<Column> columns_;
  std::vector<download::ColumnContent> contents_;
  std::vector<download::Quantity> quantities_;
};

}  // namespace

std::unique_ptr<SheetSource> recordSheet(const download::DataSet& data, download::PathMode mode) {
  return std::make_unique<RecordSheet>(data, mode);
}

}  // namespace workbook
