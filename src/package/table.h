// One table of a data package: its columns as its data dictionary describes
// them, and its CSV text (UTF-8, one header row, "\n" after every row).
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace package {

enum class DataType { Numeric, Integer, Text, Date, Time };
const char* dataTypeName(DataType t);

struct Column {
  QString name;
  QString unit;  // "unitless" for pure numbers, "N/A" for text
  QString definition;
  DataType type = DataType::Numeric;
};

struct Table {
  QString stem;         // the part of the file name after the prefix: "survey"
  QString description;  // for the file-level metadata and README.txt
  std::vector<Column> columns;
  QByteArray csv;  // header and rows
  size_t rows = 0;

  // The header row from the columns.
  void startCsv();
};

// Column_or_Row_Name,Unit,Definition,Data_Type: one row per column.
QByteArray dictionaryCsv(const Table& table);

}  // namespace package
