// Number texts as the window and the CSV show them: whole decimals and the
// patterns "0.00", "0.000", "0.0", "0000", "00", with the decimal separator of
// the user's locale and nothing else of it (no group separators, ASCII digits).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace common {

struct Pattern {
  int intDigits;  // zeros before the point
  int decimals;   // zeros after it
};

inline constexpr Pattern kP0_00{1, 2};
inline constexpr Pattern kP0_000{1, 3};
inline constexpr Pattern kP0_0{1, 1};
inline constexpr Pattern kP0000{4, 0};
inline constexpr Pattern kP00{2, 0};

// The locale's decimal separator as the window shows it; read once from
// QLocale() when first asked and again after resetDecimalSeparator().
QString decimalSeparator();
void resetDecimalSeparator();
// The separator for a file: the locale's when it is "." or ",", else ".".
// Arabic-script locales use U+066B, which GB2312 cannot hold and the table
// reader would not take back; a file is read on any machine.
QByteArray fileDecimalSeparator();

// Appends the formatted value to out. Ties round away from zero. Not-finite
// values give NAN, INF or -INF. sep is the separator's bytes (usually "." or
// ",").
void appendPattern(QByteArray& out, double value, Pattern p, const QByteArray& sep);
void appendUnsigned(QByteArray& out, uint64_t value);
void appendSigned(QByteArray& out, int64_t value);

QString formatPattern(double value, Pattern p);
QString formatUnsigned(uint64_t value);

}  // namespace common
