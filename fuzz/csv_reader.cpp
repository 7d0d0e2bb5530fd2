/*
 * Splits the input in one forward pass, one field per turn of the outer loop, and gives up at the
 * first malformed byte; empty input gives zero rows.
 */
#include "csv_reader.h"

namespace fuzzing {

std::optional<std::vector<CsvRow>> readCsv(std::string_view in) {
  std::vector<CsvRow> rows;
  CsvRow row;
  size_t i = 0;
  while (i < in.size()) {
    std::string field;
    if (in[i] == '"') {
      ++i;
      for (;;) {
        if (i >= in.size()) return std::nullopt;  // unterminated quote
        if (in[i] == '"') {
          // A doubled quote is data, so "a""b" gives a"b, while a single one closes the field.
          if (i + 1 < in.size() && in[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += in[i++];
      }
    } else {
      while (i < in.size() && in[i] != ',' && in[i] != '\r' && in[i] != '\n') {
        if (in[i] == '"') return std::nullopt;
        field += in[i++];
      }
    }
    row.push_back(std::move(field));
    if (i >= in.size()) return std::nullopt;  // every line ends in CR LF
    if (in[i] == ',') {
      ++i;
      continue;
    }
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
      i += 2;
      rows.push_back(std::move(row));
      row.clear();
      continue;
    }
    return std::nullopt;
  }
  // Cells are left over here only when the input stops right after a comma, as in "a,".
  if (!row.empty()) return std::nullopt;
  return rows;
}

}  // namespace fuzzing
