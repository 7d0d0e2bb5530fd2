// What a data package is made of: the records of both tables, the fits of
// the open-path light curves, the instrument's output as it came, and what
// the program knows about the instrument, the clock and the methods.
#pragma once

#include "analysis/fit_table.h"
#include "analysis/light_fit.h"
#include "download/measurement.h"
#include "online/live_frame.h"
#include "online/stability.h"
#include "package/format_rules.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace package {

// A file of the instrument's output copied into the package unchanged.
struct OutputCopy {
  QString stem;    // after the prefix: "instrument_output", "instrument_output_closed_path"
  QString suffix;  // "bin" or "csv"
  QString description;
  QByteArray bytes;
};

// The instrument's memory image, its bytes as downloaded; number: "" or, for
// one of several, "_2".
OutputCopy imageCopy(const QByteArray& bytes, const QString& number = {});
// A table's CSV as the program saves it (GB2312), named for its mode.
OutputCopy tableCopy(download::PathMode mode, QByteArray csv, const QString& number = {});

// What the link or the library knows of the instrument; empty: N/A.
struct InstrumentInfo {
  QString product;  // the USB product string
  QString serial;   // the USB serial number
};

// The stability verdicts kept with the results of online work.
struct StableCount {
  int stable = 0;
  int results = 0;
};

// The open-path results among the frames of online work and how many of them
// the kept verdict took stable; none when no result carries a verdict.
std::optional<StableCount> stableResults(const std::deque<online::LiveFrame>& frames);

struct Contents {
  QString prefix;
  download::DataSet open;    // every open-path record (survey)
  download::DataSet closed;  // every closed-path record
  // The open-path light curves with their fits, curve rows indexing open.rows
  // (several models of one curve follow each other).
  std::vector<analysis::CurveFit> fits;
  analysis::Grouping grouping = analysis::Grouping::Name;
  analysis::PointMask leftOutRows;  // per row of open: left out of the fits
  std::vector<OutputCopy> outputs;
  InstrumentInfo instrument;
  online::StabilityLimits limits;           // the criteria in force
  std::optional<StableCount> stableSurvey;  // none: not recorded
  std::optional<StableCount> stableCurves;
  QMap<QString, QString> methods;  // field -> value given by the user
  StandardClock clock;
  QString programVersion;
};

}  // namespace package
