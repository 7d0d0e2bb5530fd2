/*
 * Turns values into CSV cells and reads the instrument's clock as local standard time. The append
 * functions add to the end of the caller's buffer and write no separator or line end, so a caller
 * builds a row cell by cell. dateCell and timeCell print the date and time they are handed and
 * know nothing of zones, so summer time has to come off first, in StandardClock::standard.
 */
#include "package/format_rules.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace package {

bool isPlainName(const QString& name) {
  static const QRegularExpression rule(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]*$"));
  return rule.match(name).hasMatch();
}

QString prefixProblem(const QString& prefix) {
  if (isPlainName(prefix)) return {};
  return QStringLiteral(
             "'%1' cannot name the package's files: a name starts with a letter and holds only "
             "letters A-Z a-z, digits, '-' and '_'")
      .arg(prefix);
}

void appendNumber(QByteArray& out, double v) {
  const float f = float(v);
  // A finite double such as 1e39 has no finite float, so both forms are tested.
  if (!std::isfinite(v) || !std::isfinite(f)) {
    out.append(kMissingNumber);
    return;
  }
  char buf[32];
  // The float is formatted, not v: a reading of 0.1 widened to double would come out with extra
  // digits, as 0.10000000149.
  const auto r = std::to_chars(buf, buf + sizeof buf, f == 0 ? 0.0f : f);  // never "-0"
  out.append(buf, r.ptr - buf);
}

void appendCount(QByteArray& out, long long v) {
  if (v < 0) out.append(kMissingNumber);
  else out.append(QByteArray::number(v));
}

void appendText(QByteArray& out, const QString& text) {
  if (text.isEmpty()) {
    out.append(kMissingText);
    return;
  }
  const QByteArray bytes = text.toUtf8();
  // Bytes can be searched directly because UTF-8 uses no ASCII byte inside a longer character.
  if (bytes.indexOf(',') < 0 && bytes.indexOf('"') < 0 && bytes.indexOf('\n') < 0 && bytes.indexOf('\r') < 0) {
    out.append(bytes);
    return;
  }
  out.append('"');
  for (char c : bytes) {
    // A quote within the text is doubled: a"b becomes "a""b".
    if (c == '"') out.append('"');
    out.append(c);
  }
  out.append('"');
}

std::optional<int> parseUtcOffset(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^([+-])(\\d{2}):(\\d{2})$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int hours = m.captured(2).toInt(), minutes = m.captured(3).toInt();
  // +14:00 still passes, +14:30 and +05:60 do not. For -05:30 the sum below is 18000 + 1800 =
  // 19800, returned as -19800.
  if (hours > 14 || minutes > 59 || (hours == 14 && minutes > 0)) return std::nullopt;
  const int seconds = hours * 3600 + minutes * 60;
  return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

QString utcOffsetText(int seconds) {
  // The sign is read from seconds below, as a has lost it: -19800 gives 330 minutes, so 5 and 30,
  // "-05:30".
  const int a = std::abs(seconds) / 60;
  return QStringLiteral("%1%2:%3")
      .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(a / 60, 2, 10, QLatin1Char('0'))
      .arg(a % 60, 2, 10, QLatin1Char('0'));
}

int StandardClock::summerShift(const QDateTime& clock) const {
  const qint64 hour = clock.toSecsSinceEpoch() / 3600;
  const auto it = shiftByHour_.constFind(hour);
  if (it != shiftByHour_.constEnd()) return *it;
  // The reading holds wall time labelled UTC, so its date and time are set anew in zone_ before
  // asking for the shift. The first reading within an hour settles the shift for that whole hour.
  const QDateTime local(clock.date(), clock.time(), zone_);
  const int shift = local.isValid() ? zone_.daylightTimeOffset(local) : 0;
  shiftByHour_.insert(hour, shift);
  return shift;
}

QDateTime StandardClock::standard(const QDateTime& clock) const {
  if (!clock.isValid() || fixed_) return clock;
  // With a shift of 3600, a summer reading of 14:00 becomes 13:00.
  return clock.addSecs(-summerShift(clock));
}

int StandardClock::offsetSeconds(const QDateTime& when) const {
  if (fixed_) return *fixed_;
  const QDateTime at = when.isValid() ? QDateTime(when.date(), when.time(), zone_) : QDateTime::currentDateTime();
  return zone_.standardTimeOffset(at.isValid() ? at : QDateTime::currentDateTime());
}

QString StandardClock::zoneName() const {
  return fixed_ ? QStringLiteral("UTC") + utcOffsetText(*fixed_) : QString::fromUtf8(zone_.id());
}

namespace {

// n as exactly `digits` digits: a table of a full memory formats 262,144 of these.
void appendDigits(QByteArray& out, int n, int digits) {
  char buf[8];
  // Digits are filled from the right, so 7 in two digits gives "07"; digits must not exceed the
  // size of buf.
  for (int i = digits - 1; i >= 0; --i, n /= 10) buf[i] = char('0' + n % 10);
  out.append(buf, digits);
}

}  // namespace

QByteArray dateCell(const QDateTime& t) {
  if (!t.isValid()) return kMissingText;
  const QDate d = t.date();
  if (d.year() < 0 || d.year() > 9999) return kMissingText;
  QByteArray out;
  appendDigits(out, d.year(), 4);
  out.append('-');
  appendDigits(out, d.month(), 2);
  out.append('-');
  appendDigits(out, d.day(), 2);
  return out;
}

QByteArray timeCell(const QDateTime& t) {
  if (!t.isValid()) return kMissingText;
  const QTime c = t.time();
  QByteArray out;
  appendDigits(out, c.hour(), 2);
  out.append(':');
  appendDigits(out, c.minute(), 2);
  out.append(':');
  appendDigits(out, c.second(), 2);
  return out;
}

}  // namespace package
