// One sheet of a workbook as the writer takes it: named columns of text,
// numbers with their number format, or date-times, and rows of cells.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <vector>

namespace workbook {

enum class CellKind { Text, Number, DateTime, Date };

struct Column {
  QString header;  // with the unit, as the table names it
  CellKind kind = CellKind::Number;
  const char* numberFormat = "General";  // Number columns: Excel's format code ("0.00")
};

struct Cell {
  CellKind kind = CellKind::Number;
  bool empty = true;
  double number = 0;
  QByteArray text;  // UTF-8
  QDateTime time;   // shown as its own date and time of day, whatever its zone

  void reset() {
    empty = true;
    text.clear();
  }
  void setNumber(double v);  // a value that is not finite stays empty
  void setText(QByteArray utf8);
  void setTime(const QDateTime& t, CellKind k = CellKind::DateTime);  // an invalid time stays empty
};

class SheetSource {
 public:
  virtual ~SheetSource() = default;
  virtual QString name() const = 0;  // at most 31 characters
  virtual const std::vector<Column>& columns() const = 0;
  virtual size_t rowCount() const = 0;
  // The cell at row, column, written into out (reset by the caller).
  virtual void cell(size_t row, size_t column, Cell& out) const = 0;
};

}  // namespace workbook
