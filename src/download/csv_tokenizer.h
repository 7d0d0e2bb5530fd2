// Takes the bytes of a CSV file apart into lines of fields, one line at a
// time, with each line's number in the file. Knows nothing of the table: the
// CSV reader maps the fields to a mode, an encoding and typed values.
#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace download {

// RFC 4180 with LF or CR accepted as line ends too. A quote inside an
// unquoted field is a plain byte: the earlier program quoted nothing. Fields
// are views into the file, or into a copy for a quoted field with doubled
// quotes. Only the first keptFields fields of a line are kept; the rest are
// counted: a line of commas costs no memory per comma.
class CsvTokenizer {
 public:
  // Why a line cannot be taken apart.
  enum class Problem { None, Quote, Unterminated };

  // keepGoing is asked every million fields of one line; false stops.
  CsvTokenizer(QByteArrayView in, size_t keptFields, std::function<bool(const CsvTokenizer&)> keepGoing);

  // Takes the next line apart.
  void next();

  bool atEnd() const { return pos_ >= in_.size() || stopped_; }
  bool wasStopped() const { return stopped_; }
  qsizetype position() const { return pos_; }
  // The line's first line in the file (1 for the first), also when a quoted
  // field runs across lines.
  int line() const { return startLine_; }
  size_t fieldCount() const { return count_; }
  // Only for i below keptFields and fieldCount().
  QByteArrayView field(size_t i) const { return fields_[i]; }
  bool lastEmpty() const { return lastEmpty_; }
  bool allEmpty() const { return allEmpty_; }
  // Problem::Quote: a quoted field followed by more than its comma, the rest
  // of the line skipped. Problem::Unterminated: a quote that never ends, the
  // rest of the file taken with it.
  Problem problem() const { return problem_; }

 private:
  static bool isEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }
  void add(QByteArrayView f);
  bool endLine();
  bool quotedField();

  QByteArrayView in_;
  size_t keptFields_;
  std::function<bool(const CsvTokenizer&)> keepGoing_;
  bool stopped_ = false;
  qsizetype pos_ = 0;
  int line_ = 1;
  int startLine_ = 1;
  std::vector<QByteArrayView> fields_;
  size_t count_ = 0;
  bool lastEmpty_ = false, allEmpty_ = true;
  // A deque keeps its strings in place while more are added.
  std::deque<std::string> unquotedStore_;
  size_t unquoted_ = 0;
  Problem problem_ = Problem::None;
};

}  // namespace download
