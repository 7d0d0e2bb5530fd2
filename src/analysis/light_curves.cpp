/*
 * Sorts the rows of a data set into light curves in one pass. lightCurves looks up each row by
 * mode, name and, when asked, day, starts a curve at the first row of a new key and appends to it
 * after that. The curve keeps row numbers, so callers can get from a point back to its record.
 */
#include "analysis/light_curves.h"

#include "common/gb_text.h"

#include <QHash>
#include <cmath>
#include <limits>
#include <utility>

namespace analysis {

std::optional<Grouping> parseGrouping(std::string_view text) {
  if (text == "name") return Grouping::Name;
  if (text == "name-day") return Grouping::NameDay;
  return std::nullopt;
}

QString LightCurve::nameText() const { return nameUtf8 ? QString::fromUtf8(name) : common::fromGb(name); }

QString LightCurve::label() const {
  return day.isValid() ? nameText() + QLatin1Char(' ') + day.toString(Qt::ISODate) : nameText();
}

std::vector<LightCurve> lightCurves(const download::DataSet& data, const StopAsked& stop) {
  return lightCurves(data, Grouping::Name, stop);
}

std::vector<LightCurve> lightCurves(const download::DataSet& data, Grouping grouping, const StopAsked& stop) {
  constexpr size_t kRowsBetweenAsks = 4096;
  // The day's Julian number; the untimed records of a name share this one.
  constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
  std::vector<LightCurve> curves;
  // The mode is not in the key, so one name measured in both modes gives two curves. Indices stay
  // valid when curves grows, which pointers would not.
  QHash<std::pair<QByteArray, qint64>, size_t> open, closed;  // (name, day) -> index in curves
  for (size_t row = 0; row < data.rows.size(); ++row) {
    if (row % kRowsBetweenAsks == 0 && stop && stop()) break;
    const download::Measurement& m = data.rows[row];
    auto& index = m.mode == download::PathMode::OpenPath ? open : closed;
    const QDate day = grouping == Grouping::NameDay && m.time.isValid() ? m.time.date() : QDate();
    const std::pair<QByteArray, qint64> key{m.name, day.isValid() ? day.toJulianDay() : kNoDay};
    auto it = index.constFind(key);
    if (it == index.cend()) {
      // The size before push_back is the index the new curve will get.
      it = index.insert(key, curves.size());
      LightCurve c;
      c.name = m.name;
      c.mode = m.mode;
      c.nameUtf8 = m.nameUtf8;
      c.day = day;
      curves.push_back(std::move(c));
    }
    LightCurve& c = curves[*it];
    ++c.records;
    c.memberRows.push_back(row);
    const double par = m.value(download::Quantity::PAR), pn = m.value(download::Quantity::Pn);
    // The row is already counted as a member here; points and rows are only ever extended
    // together, so they stay parallel. Five rows, one without PAR, give records 5 and four points.
    if (!std::isfinite(par) || !std::isfinite(pn)) continue;
    c.points.push_back({par, pn});
    c.rows.push_back(row);
  }
  return curves;
}

}  // namespace analysis
