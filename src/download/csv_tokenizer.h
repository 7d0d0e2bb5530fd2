// Takes the bytes of a CSV file apart into lines of fields, one line at a
// time, with each line's number in the file. Knows nothing of the table: the
// CSV reader (csv_reader.cpp) maps the fields to a mode, an encoding and typed
// values.
#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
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

  // keepGoing (must be given) is asked every million fields of one line;
  // false stops.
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

// Inline: the reader's loop calls these per line and per field, and a call
// into another file costs a full table's read a few percent.

inline CsvTokenizer::CsvTokenizer(QByteArrayView in, size_t keptFields,
                                  std::function<bool(const CsvTokenizer&)> keepGoing)
    : in_(in), keptFields_(keptFields), keepGoing_(std::move(keepGoing)) {}

inline void CsvTokenizer::next() {
  startLine_ = line_;
  fields_.clear();
  count_ = 0;
  allEmpty_ = true;
  unquoted_ = 0;
  problem_ = Problem::None;
  for (;;) {
    if (pos_ < in_.size() && in_[pos_] == '"') {
      if (!quotedField()) return;
    } else {
      const qsizetype from = pos_;
      while (pos_ < in_.size() && !isEnd(in_[pos_])) ++pos_;
      add(in_.sliced(from, pos_ - from));
    }
    if (pos_ >= in_.size()) return;
    if (in_[pos_] == ',') {
      ++pos_;
      if (count_ % (1 << 20) == 0 && !keepGoing_(*this)) {
        stopped_ = true;
        return;
      }
      continue;
    }
    if (endLine()) return;
    // A quoted field followed by more than its comma.
    problem_ = Problem::Quote;
    while (pos_ < in_.size() && !endLine()) ++pos_;
    return;
  }
}

inline void CsvTokenizer::add(QByteArrayView f) {
  ++count_;
  lastEmpty_ = f.isEmpty();
  allEmpty_ = allEmpty_ && lastEmpty_;
  if (count_ <= keptFields_) fields_.push_back(f);
}

inline bool CsvTokenizer::endLine() {
  if (in_[pos_] == '\n') {
    ++pos_;
  } else if (in_[pos_] == '\r') {
    ++pos_;
    if (pos_ < in_.size() && in_[pos_] == '\n') ++pos_;
  } else {
    return false;
  }
  ++line_;
  return true;
}

inline bool CsvTokenizer::quotedField() {
  const qsizetype from = ++pos_;
  bool doubled = false;
  for (;;) {
    if (pos_ >= in_.size()) {
      problem_ = Problem::Unterminated;
      return false;
    }
    const char c = in_[pos_++];
    if (c == '"') {
      if (pos_ >= in_.size() || in_[pos_] != '"') break;
      doubled = true;
      ++pos_;
    } else if (c == '\n' || (c == '\r' && (pos_ >= in_.size() || in_[pos_] != '\n'))) {
      ++line_;
    }
  }
  const QByteArrayView raw = in_.sliced(from, pos_ - 1 - from);
  if (!doubled || fields_.size() >= keptFields_) {
    add(raw);
    return true;
  }
  if (unquoted_ == unquotedStore_.size()) unquotedStore_.emplace_back();
  std::string& u = unquotedStore_[unquoted_++];
  u.clear();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    u += raw[i];
    if (raw[i] == '"') ++i;
  }
  add(QByteArrayView(u.data(), qsizetype(u.size())));
  return true;
}

}  // namespace download
