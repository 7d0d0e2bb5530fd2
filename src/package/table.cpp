/*
 * Turns a table's column list into CSV text in two forms: the header row that the data rows
 * follow, and the data dictionary with one row per column.
 */
#include "package/table.h"

#include "package/format_rules.h"

namespace package {

const char* dataTypeName(DataType t) {
  switch (t) {
    case DataType::Numeric: return "numeric";
    case DataType::Integer: return "integer";
    case DataType::Text: return "text";
    case DataType::Date: return "date";
    case DataType::Time: return "time";
  }
  return "text";
}

// Discards whatever csv held, so it must run before the first row is appended.
void Table::startCsv() {
  csv.clear();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) csv.append(',');
    csv.append(columns[i].name.toUtf8());
  }
  csv.append('\n');
}

QByteArray dictionaryCsv(const Table& table) {
  QByteArray out("Column_or_Row_Name,Unit,Definition,Data_Type\n");
  for (const Column& c : table.columns) {
    appendText(out, c.name);
    out.append(',');
    appendText(out, c.unit);
    out.append(',');
    appendText(out, c.definition);
    out.append(',');
    out.append(dataTypeName(c.type));
    out.append('\n');
  }
  return out;
}

}  // namespace package
