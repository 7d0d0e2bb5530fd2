// How a plot names one measurement's point: the file name as the instrument
// wrote it, and the tool tip of a point under the cursor.
#pragma once

#include "download/measurement.h"

#include <QString>

namespace app {

// "LEAF0008": the name with its four-digit file number (the name alone when
// the number is unknown).
QString pointName(const download::Measurement& m);
// The name, the date-time, PAR and Pn, a line each:
// "LEAF0008\n2026-06-03 10:12:05\nPAR 2000\nPn 17.82".
QString pointTip(const download::Measurement& m);
// The same on one line, for a status line: "LEAF0008 (PAR 2000, Pn 17.82)".
QString pointSummary(const download::Measurement& m);

}  // namespace app
