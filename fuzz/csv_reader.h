// A small, strict RFC 4180 reader kept apart from the writer it checks:
// CR LF ends a line, "," separates fields, a field in double quotes may hold
// any byte with quotes doubled; a quote in an unquoted field, a lone CR or LF
// outside quotes, or a line without its CR LF is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

using CsvRow = std::vector<std::string>;

// Every line's fields, or nothing when the bytes are not well-formed CSV.
std::optional<std::vector<CsvRow>> readCsv(std::string_view bytes);

}  // namespace fuzzing
