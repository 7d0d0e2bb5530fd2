// Sheets into an .xlsx file with libxlsxwriter, row by row in constant
// memory: only the columns that hold a value, each as wide as its widest
// cell, the header row frozen.
#pragma once

#include "common/failure.h"
#include "workbook/sheet.h"

#include <QString>
#include <vector>

namespace workbook {

// Writes a sheet for each source with rows to a new file; libxlsxwriter's
// temporary files go to tmpdir. Fault::Workbook with its words on failure.
common::Failure writeSheets(const QString& file, const QString& tmpdir, const std::vector<const SheetSource*>& sheets);

}  // namespace workbook
