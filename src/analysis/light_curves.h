// Light-response curves in a data set: the records of one file name in one
// mode (and, when asked, of one day), in table order, with the rows their
// points came from.
#pragma once

#include "analysis/light_fit.h"
#include "download/measurement.h"
#include "download/path_mode.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace analysis {

// What makes records one curve: their name (and mode), or their name and the
// day of the instrument's clock, for a leaf measured again on another day
// under the same name.
enum class Grouping { Name, NameDay };
// "name" or "name-day"; nothing else.
std::optional<Grouping> parseGrouping(std::string_view text);

struct LightCurve {
  QByteArray name;  // the instrument's name bytes, without the file number
  download::PathMode mode = download::PathMode::OpenPath;
  std::vector<LightPoint> points;
  std::vector<size_t> rows;  // per point, its row in the data set
  size_t records = 0;        // rows of this curve, those without PAR or Pn included
  bool nameUtf8 = false;     // the name's bytes are UTF-8 (a UTF-8 table's)
  // Grouped by name and day: the day of its records; invalid for the records
  // of a name without a valid time (a curve of their own), and by name alone.
  QDate day{};
  std::vector<size_t> memberRows{};  // every row of the curve in table order, those without a point included

  QString nameText() const;
  // The name, then the day in ISO form when there is one: "LEAF 2024-05-02".
  QString label() const;
};

// The curves in order of their first row. A row whose PAR or Pn is empty (or
// not a number) belongs to its curve but gives no point. A stop ends the
// grouping with the curves incomplete.
std::vector<LightCurve> lightCurves(const download::DataSet& data, Grouping grouping = Grouping::Name,
                                    const StopAsked& stop = {});
std::vector<LightCurve> lightCurves(const download::DataSet& data, const StopAsked& stop);

}  // namespace analysis
