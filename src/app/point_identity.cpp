/*
 * Builds the texts that name one measurement's point: its label, and PAR and Pn as formatted
 * values. Tip and summary join the same pieces, so their figures agree.
 */
#include "app/point_identity.h"

#include "common/number_format.h"

#include <QStringList>
#include <cmath>

namespace app {

namespace {

// NaN and infinity become a dash and never reach formatPattern.
QString valueText(double v, common::Pattern p) {
  return std::isfinite(v) ? common::formatPattern(v, p) : QStringLiteral("—");
}

}  // namespace

QString pointName(const download::Measurement& m) { return download::recordLabel(m); }

// As the table shows them: PAR whole, Pn to two decimals.
QString parText(const download::Measurement& m) {
  return QStringLiteral("PAR ") + valueText(m.value(download::Quantity::PAR), common::Pattern{1, 0});
}
QString pnText(const download::Measurement& m) {
  return QStringLiteral("Pn ") + valueText(m.value(download::Quantity::Pn), common::kP0_00);
}

QString pointTip(const download::Measurement& m) {
  QStringList lines{pointName(m)};
  if (m.time.isValid()) lines << m.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  lines << parText(m) << pnText(m);
  return lines.join(QLatin1Char('\n'));
}

QString pointSummary(const download::Measurement& m) {
  // One arg call fills the three places at once, so a "%2" within a name stays as it is.
  return QStringLiteral("%1 (%2, %3)").arg(pointName(m), parText(m), pnText(m));
}

}  // namespace app
