// Light-response curves in a data set: the records of one file name in one
// mode, in table order, with the rows their points came from.
#pragma once

#include "analysis/light_fit.h"
#include "download/path_mode.h"
#include "download/measurement.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace analysis {

struct LightCurve {
  QByteArray name;  // the instrument's name bytes, without the file number
  download::PathMode mode = download::PathMode::OpenPath;
  std::vector<LightPoint> points;
  std::vector<size_t> rows;  // per point, its row in the data set
  size_t records = 0;        // rows of this curve, those without PAR or Pn included
  bool nameUtf8 = false;     // the name's bytes are UTF-8 (a UTF-8 table's)

  QString nameText() const;
};

// The curves in order of their first row. A row whose PAR or Pn is empty (or
// not a number) belongs to its curve but gives no point. A stop ends the
// grouping with the curves incomplete.
std::vector<LightCurve> lightCurves(const download::DataSet& data, const StopAsked& stop = {});

}  // namespace analysis
