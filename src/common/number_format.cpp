/*
 * Builds number texts from integer digits. A value is scaled by its decimals and rounded once to
 * whole units, which are split into the parts before and after the separator and padded with
 * zeros. The separator is cached until reset.
 */
#include "common/number_format.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

namespace common {
namespace {

QString& cachedSeparator() {
  static QString sep;
  return sep;
}

constexpr double kPow10[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1e6, 1e7, 1e8, 1e9};

void appendDigits(QByteArray& out, uint64_t v, int minDigits) {
  char tmp[24];
  int n = 0;
  // Digits come lowest first, so tmp is read back from its end; a zero still gives one digit.
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < minDigits && n < int(sizeof tmp)) tmp[n++] = '0';
  while (minDigits > int(sizeof tmp)) {  // never in practice; keeps the width honest
    out.append('0');
    --minDigits;
  }
  while (n > 0) out.append(tmp[--n]);
}

}  // namespace

QString decimalSeparator() {
  QString& sep = cachedSeparator();
  if (sep.isEmpty()) {
    sep = QLocale().decimalPoint();
    if (sep.isEmpty()) sep = QStringLiteral(".");
  }
  return sep;
}

void resetDecimalSeparator() { cachedSeparator().clear(); }

QByteArray fileDecimalSeparator() {
  return decimalSeparator() == QLatin1String(",") ? QByteArrayLiteral(",") : QByteArrayLiteral(".");
}

void appendUnsigned(QByteArray& out, uint64_t value) { appendDigits(out, value, 1); }

void appendSigned(QByteArray& out, int64_t value) {
  if (value < 0) {
    out.append('-');
    // Negated as unsigned: the lowest int64_t has no positive counterpart, yet gives
    // 9223372036854775808 here.
    appendDigits(out, uint64_t(0) - uint64_t(value), 1);
  } else {
    appendDigits(out, uint64_t(value), 1);
  }
}

void appendPattern(QByteArray& out, double value, Pattern p, const QByteArray& sep) {
  if (std::isnan(value)) {
    out.append("NAN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-INF" : "INF");
    return;
  }
  const int dec = p.decimals < 0 ? 0 : (p.decimals > 9 ? 9 : p.decimals);
  const double scaled = std::fabs(value) * kPow10[dec];
  // Below the int64_t limit of about 9.22e18, so llround cannot overflow.
  if (scaled >= 9.0e18) {
    // Far beyond any instrument value: let the C library spell it out.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", dec, value);
    QByteArray s(buf);
    if (dec > 0) s.replace('.', sep);
    out.append(s);
    return;
  }
  const uint64_t units = uint64_t(std::llround(scaled));
  // The sign waits for the rounding: -0.004 at two decimals is 0 units and gives 0.00, not -0.00.
  if (value < 0 && units != 0) out.append('-');
  const uint64_t div = uint64_t(kPow10[dec]);
  appendDigits(out, units / div, p.intDigits);
  // 1.05 at two decimals is 105 units: 1 before the separator, then 5 padded to 05.
  if (dec > 0) {
    out.append(sep);
    appendDigits(out, units % div, dec);
  }
}

QString formatPattern(double value, Pattern p) {
  QByteArray b;
  appendPattern(b, value, p, decimalSeparator().toUtf8());
  return QString::fromUtf8(b);
}

QString formatUnsigned(uint64_t value) {
  QByteArray b;
  appendUnsigned(b, value);
  return QString::fromLatin1(b);
}

}  // namespace common
