#include "app/point_identity.h"

#include "common/number_format.h"

#include <QStringList>
#include <cmath>

namespace app {

namespace {

QString valueText(double v, common::Pattern p) {
  return std::isfinite(v) ? common::formatPattern(v, p) : QStringLiteral("—");
}

}  // namespace

QString pointName(const download::Measurement& m) { return download::recordLabel(m); }

QString pointTip(const download::Measurement& m) {
  QStringList lines{pointName(m)};
  if (m.time.isValid()) lines << m.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // As the table shows them: PAR whole, Pn to two decimals.
  lines << QStringLiteral("PAR ") + valueText(m.value(download::Quantity::PAR), common::Pattern{1, 0});
  lines << QStringLiteral("Pn ") + valueText(m.value(download::Quantity::Pn), common::kP0_00);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace app
