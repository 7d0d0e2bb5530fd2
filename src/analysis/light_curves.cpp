#include "analysis/light_curves.h"

#include "common/gb_text.h"

#include <QHash>
#include <cmath>

namespace analysis {

QString LightCurve::nameText() const { return nameUtf8 ? QString::fromUtf8(name) : common::fromGb(name); }

std::vector<LightCurve> lightCurves(const download::DataSet& data, const StopAsked& stop) {
  constexpr size_t kRowsBetweenAsks = 4096;
  std::vector<LightCurve> curves;
  QHash<QByteArray, size_t> open, closed;  // name -> index in curves
  for (size_t row = 0; row < data.rows.size(); ++row) {
    if (row % kRowsBetweenAsks == 0 && stop && stop()) break;
    const download::Measurement& m = data.rows[row];
    auto& index = m.mode == download::PathMode::OpenPath ? open : closed;
    auto it = index.constFind(m.name);
    if (it == index.cend()) {
      it = index.insert(m.name, curves.size());
      curves.push_back(LightCurve{m.name, m.mode, {}, {}, 0, m.nameUtf8});
    }
    LightCurve& c = curves[*it];
    ++c.records;
    const double par = m.value(download::Quantity::PAR), pn = m.value(download::Quantity::Pn);
    if (!std::isfinite(par) || !std::isfinite(pn)) continue;
    c.points.push_back({par, pn});
    c.rows.push_back(row);
  }
  return curves;
}

}  // namespace analysis
