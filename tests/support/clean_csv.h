// The form for other tools of a table's CSV text, made from the text as the
// table's own file spells it: no trailing row of commas, no "," at a line's
// end, no blank columns, 2024-06-18 09:12:05 for the time, UTF-8 with a
// byte-order mark. Cells with line ends are not met here.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace testing_support {

inline QByteArray cleanCsvOf(const QString& tableText) {
  static const QRegularExpression time(QStringLiteral("(\\d+)/(\\d+)/(\\d+)  (\\d+:\\d+:\\d+)"));
  static const QRegularExpression blankEnd(QStringLiteral("(, )+,$"));
  static const QRegularExpression onlyCommas(QStringLiteral("^,+$"));
  QByteArray out("\xEF\xBB\xBF");
  for (QString line : tableText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (onlyCommas.match(line).hasMatch()) continue;
    line.replace(blankEnd, QString());
    if (line.endsWith(u',')) line.chop(1);
    out += line.replace(time, QStringLiteral("\\1-\\2-\\3 \\4")).toUtf8() + "\r\n";
  }
  return out;
}

inline QByteArray cleanCsvOfGb(const QByteArray& gbTable) { return cleanCsvOf(QStringDecoder("GBK").decode(gbTable)); }

}  // namespace testing_support
