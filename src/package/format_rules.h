// The rules every cell of a data package follows: the missing-value codes,
// the names columns and files may take, numbers and text as CSV cells, and
// the instrument's clock turned into local standard time.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace package {

inline constexpr char kMissingNumber[] = "-9999";
inline constexpr char kMissingText[] = "N/A";

// [A-Za-z][A-Za-z0-9_-]*: column names, and the files' prefix.
bool isPlainName(const QString& name);
// Why a prefix is refused, in words for the user; empty when it is fine.
QString prefixProblem(const QString& prefix);

// A number as its shortest text that reads back to the same float (the
// instrument's precision), or -9999 when it has none.
void appendNumber(QByteArray& out, double v);
// A whole number, or -9999 for a negative one (unknown).
void appendCount(QByteArray& out, long long v);
// UTF-8 text, quoted when it holds a comma, a quote or a line break; N/A when empty.
void appendText(QByteArray& out, const QString& text);

// "+08:00", "-05:30", "+00:00": seconds east of UTC; nothing for another form.
std::optional<int> parseUtcOffset(const QString& text);
QString utcOffsetText(int seconds);

// How the instrument's clock is read. Fixed: a given offset, no summer time.
// Otherwise the computer's zone, its summer time taken off each time.
class StandardClock {
 public:
  StandardClock() : zone_(QTimeZone::systemTimeZone()) {}
  explicit StandardClock(int fixedOffsetSeconds) : fixed_(fixedOffsetSeconds) {}
  explicit StandardClock(const QTimeZone& zone) : zone_(zone) {}

  // The clock's reading (kept as UTC, no zone) in local standard time.
  QDateTime standard(const QDateTime& clock) const;
  // Seconds east of UTC of the standard time, judged at when (invalid: now).
  int offsetSeconds(const QDateTime& when = {}) const;
  bool isFixed() const { return fixed_.has_value(); }
  QString zoneName() const;

 private:
  int summerShift(const QDateTime& clock) const;

  std::optional<int> fixed_;
  QTimeZone zone_;
  // The zone's summer shift per hour of the clock: a full memory is looked up
  // a few hundred times, not once per record.
  mutable QHash<qint64, int> shiftByHour_;
};

// "YYYY-MM-DD" and "HH:MM:SS", or N/A for an invalid time.
QByteArray dateCell(const QDateTime& t);
QByteArray timeCell(const QDateTime& t);

}  // namespace package
