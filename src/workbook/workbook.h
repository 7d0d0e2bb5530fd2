// An Excel workbook of what the program holds: a sheet of records per mode,
// the fit table, the session log of online work; only sheets with rows.
#pragma once

#include "analysis/fit_table.h"
#include "common/failure.h"
#include "download/measurement.h"
#include "online/session_log.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace workbook {

struct Contents {
  const download::DataSet* records = nullptr;             // rows of either mode
  const std::vector<analysis::CurveFit>* fits = nullptr;  // the fit table
  const online::SessionLog* log = nullptr;                // online work
};

// Whether the workbook would have a sheet.
bool hasRows(const Contents& contents);

// The workbook made in a private temporary folder (libxlsxwriter writes
// files by name), then handed on as bytes to the program's one file output.
class MadeWorkbook {
 public:
  common::Failure make(const Contents& contents);
  // The made file's bytes to sink in pieces; false when the sink refused one
  // or the file could not be read back (readFailure() says why).
  bool copyTo(const std::function<bool(const char*, qsizetype)>& sink);
  const common::Failure& readFailure() const { return readFailure_; }

 private:
  QTemporaryDir dir_;
  QString file_;
  common::Failure readFailure_;
};

// The whole workbook through the atomic save: an earlier file stays intact
// on failure, a FIFO or device is written as a stream.
common::Failure saveWorkbook(const Contents& contents, const QByteArray& path);

}  // namespace workbook
