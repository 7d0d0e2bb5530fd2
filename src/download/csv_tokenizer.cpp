/*
 * Cuts a CSV byte view into fields, one line per next() call, with pos_ and line_ carried from
 * call to call. Plain fields are scanned in next() itself, quoted ones in quotedField(), and both
 * end in add(). Fields are views, so the input must outlive them; those with doubled quotes point
 * into unquotedStore_, whose strings the following next() reuses, so a caller must be done with
 * one line before taking the next.
 */
#include "download/csv_tokenizer.h"

#include <utility>

namespace download {

CsvTokenizer::CsvTokenizer(QByteArrayView in, size_t keptFields, std::function<bool(const CsvTokenizer&)> keepGoing)
    : in_(in), keptFields_(keptFields), keepGoing_(std::move(keepGoing)) {}

void CsvTokenizer::next() {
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
    // The end of the input also ends a line. A comma as the last byte still opens a field: "a,"
    // gives "a" and an empty one, because the loop comes round once more.
    if (pos_ >= in_.size()) return;
    if (in_[pos_] == ',') {
      ++pos_;
      if (count_ % (1 << 20) == 0 && keepGoing_ && !keepGoing_(*this)) {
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

void CsvTokenizer::add(QByteArrayView f) {
  ++count_;
  lastEmpty_ = f.isEmpty();
  allEmpty_ = allEmpty_ && lastEmpty_;
  if (fields_.size() < keptFields_) fields_.push_back(f);
}

bool CsvTokenizer::endLine() {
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

bool CsvTokenizer::quotedField() {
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
      // CR LF inside quotes counts as one line: the CR is passed over here and the LF after it is
      // counted.
      ++line_;
    }
  }
  const QByteArrayView raw = in_.sliced(from, pos_ - 1 - from);
  // A field past keptFields_ only counts and tells whether it is empty, so its doubled quotes need
  // no copy.
  if (!doubled || fields_.size() >= keptFields_) {
    add(raw);
    return true;
  }
  if (unquoted_ == unquotedStore_.size()) unquotedStore_.emplace_back();
  std::string& u = unquotedStore_[unquoted_++];
  u.clear();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    u += raw[i];
    // Quotes inside raw come in pairs only, so the second of each is skipped: a""b becomes a"b.
    if (raw[i] == '"') ++i;
  }
  add(QByteArrayView(u.data(), qsizetype(u.size())));
  return true;
}

}  // namespace download
