// What the window packages: copies of the results table, the raw bytes
// behind it, the light-response window's fits and the session log's
// verdicts, made into a data package on a thread of its own.
#pragma once

#include "analysis/fit_table.h"
#include "common/failure.h"
#include "download/measurement.h"
#include "package/contents.h"

#include <QByteArray>
#include <QMap>
#include <memory>
#include <optional>

namespace app {

struct PackageCopies {
  QByteArray raw;               // the download's or the opened image's bytes; empty: none behind the table
  download::DataSet tableRows;  // the table as shown
  QByteArray tableCsv;          // its save (GB2312)
  std::shared_ptr<const download::DataSet> analysisData;  // the light-response window's records
  std::vector<analysis::CurveFit> fits;                   // its fits
  analysis::PointMask leftOut;                            // per row of analysisData
  analysis::Grouping grouping = analysis::Grouping::Name;
  package::InstrumentInfo instrument;
  online::StabilityLimits limits;
  std::optional<package::StableCount> stable;
  QString prefix;
  std::optional<int> utcOffset;
  QMap<QString, QString> methods;
  bool zip = false;
  bool replace = false;
};

// The package's contents (the fits made when the light-response window has
// none for these records) and the package written to path.
common::Failure writeWindowPackage(const PackageCopies& copies, const QByteArray& path);

}  // namespace app
