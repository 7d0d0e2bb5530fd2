// The workbook's sheets: the records of one mode as the results table shows
// them, the fit table, the session log.
#pragma once

#include "analysis/fit_table.h"
#include "download/measurement.h"
#include "online/session_log.h"
#include "workbook/sheet.h"

#include <memory>
#include <vector>

namespace workbook {

std::unique_ptr<SheetSource> recordSheet(const download::DataSet& data, download::PathMode mode);
std::unique_ptr<SheetSource> fitSheet(const std::vector<analysis::CurveFit>& fits);
std::unique_ptr<SheetSource> logSheet(const online::SessionLog& log);

}  // namespace workbook
