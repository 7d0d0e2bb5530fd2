// The package's data tables, under the reporting format's standard names
// and units: every open-path record (survey), the records of each light
// curve, one row per curve and fitted model, and the closed-path records.
#pragma once

#include "package/contents.h"
#include "package/table.h"

namespace package {

Table surveyTable(const Contents& c);
Table curvesTable(const Contents& c);
Table parametersTable(const Contents& c);
Table closedPathTable(const Contents& c);

// The curves of the fits in order, each once: the index of its first fit.
std::vector<size_t> firstFitOfEachCurve(const std::vector<analysis::CurveFit>& fits);

}  // namespace package
