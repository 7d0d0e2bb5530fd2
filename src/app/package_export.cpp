/*
 * Makes a data package from copies taken of the window's state. The records come from the raw
 * bytes when there are any, otherwise from the table as shown; fits are then taken over or made
 * anew, and the files are built and written as a zip or a folder.
 */
#include "app/package_export.h"

#include "download/csv_export.h"
#include "download/download.h"
#include "download/results_table.h"
#include "package/package.h"

#include <cerrno>
#include <cstring>

namespace app {

namespace {

using download::PathMode;

// The mode picks both the set the rows go to and the kind of table copy; rows are replaced, while
// outputs grow.
void addRecords(package::Contents& c, const download::DataSet& rows, PathMode mode, QByteArray csv) {
  (mode == PathMode::OpenPath ? c.open : c.closed).rows = rows.rows;
  c.outputs.push_back(package::tableCopy(mode, std::move(csv)));
}

}  // namespace

common::Failure writeWindowPackage(const PackageCopies& copies, const QByteArray& path) {
  package::Contents c;
  c.prefix = copies.prefix;
  c.programVersion = package::programVersion();
  c.clock = copies.utcOffset ? package::StandardClock(*copies.utcOffset) : package::StandardClock();
  c.instrument = copies.instrument;
  c.limits = copies.limits;
  c.stableSurvey = copies.stable;
  c.stableCurves = copies.stable;
  c.methods = copies.methods;
  c.grouping = copies.grouping;
  if (!copies.raw.isEmpty()) {
    // Both tables of the bytes, as a download of them fills each.
    c.outputs.push_back(package::imageCopy(copies.raw));
    // The trailing () zeroes the buffer, so an image shorter than it is followed by zeros; a
    // longer one is cut at the buffer's size.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[download::kDownloadBufferSize]());
    std::memcpy(buffer.get(), copies.raw.constData(),
                std::min(size_t(copies.raw.size()), download::kDownloadBufferSize));
    for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
      download::ResultsTable t;
      t.fill(buffer.get(), download::kDownloadBufferSize, mode);
      if (t.recordCount() > 0) addRecords(c, t.dataSet(), mode, download::csvBytes(t));
    }
  } else if (!copies.tableRows.rows.empty()) {
    addRecords(c, copies.tableRows, copies.tableRows.mode, copies.tableCsv);
  }
  // Nothing is written when neither source gave a record.
  if (!package::hasRecords(c)) return common::Failure(common::Fault::Open, EINVAL);
  // The light-response window's fits index its own records: taken when they are these.
  const bool sameRecords = copies.analysisData && copies.analysisData->rows.size() == c.open.rows.size() &&
                           !copies.fits.empty() && copies.fits.front().curve.mode == PathMode::OpenPath;
  if (sameRecords) {
    c.fits = copies.fits;
    c.leftOutRows = copies.leftOut;
  } else {
    // leftOutRows stays empty here, as the mask's rows belong to other records.
    analysis::FitChoice choice;
    choice.grouping = copies.grouping;
    c.fits = analysis::fitCurves(c.open, choice);
  }
  const std::vector<package::PackageFile> files = package::buildPackage(c);
  // replace matters only for a folder.
  return copies.zip ? package::writeZip(files, path) : package::writeFolder(files, path, copies.replace);
}

}  // namespace app
