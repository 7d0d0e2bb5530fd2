// --log=FILE: every phylomet.* line (log_categories.h), time-stamped, appended
// to a file whatever QT_LOGGING_RULES says; other messages go where they went
// before. A line that cannot be written is dropped: the log never stops, slows
// or ends the program. The last lines are also kept in memory from the start,
// for the diagnostic report.
#pragma once

#include "common/failure.h"

#include <QByteArray>
#include <QList>

namespace common {

// Opens path (the system's bytes) for appending, creating it when missing,
// and turns every phylomet.* category on. A folder, or a FIFO nobody reads, is
// refused (Fault::Open and its errno) and the log stays as it was. Called at
// start, before the reader threads.
Failure logToFile(const QByteArray& path);

// From now on every phylomet.* line, debug lines included, is kept in memory
// (the last kRecentLogLines) whatever QT_LOGGING_RULES says; standard error
// shows exactly what it showed before. Once per process, first thing in main
// (logToFile does it too); later calls do nothing.
void keepRecentLog();
inline constexpr int kRecentLogLines = 500;
// The kept lines, oldest first, as the log file has them (without the line end).
QList<QByteArray> recentLogLines();
void clearRecentLog();

}  // namespace common
