// The session log as CSV for other tools: UTF-8 with a byte-order mark, ASCII
// headers with their units, one row per frame: the seconds with three
// decimals, the computer's clock, the stage's key, the file name, every field
// (empty where a stage does not carry it) and the stability verdict.
#pragma once

#include "common/failure.h"
#include "download/csv_export.h"
#include "online/live_frame.h"
#include "online/session_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace session {

// ISO 8601 to the millisecond with the UTC offset: 2026-12-15T14:32:05.250+01:00.
QByteArray clockText(const QDateTime& clock);
// The byte-order mark and the header row.
QByteArray frameCsvHead();
void appendFrameCsvRow(QByteArray& out, const online::LiveFrame& frame);
// The whole log through the program's atomic save.
common::Failure saveFrameCsv(const online::SessionLog& log, const QByteArray& path);
// The same, and the log marked saved when it was.
common::Failure saveSessionLog(online::SessionLog& log, const QByteArray& path);
// online-2026-12-15-1432.csv: the session's start, or now for an empty log.
QString defaultLogName(const online::SessionLog& log, const QDateTime& now);

}  // namespace session
