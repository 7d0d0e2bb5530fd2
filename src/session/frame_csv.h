// The session log as CSV for other tools: UTF-8 with a byte-order mark, one
// row per frame, the seconds with three decimals, the stage, the file name
// and every field with its unit; empty cells for fields a stage does not carry.
#pragma once

#include "common/failure.h"
#include "download/csv_export.h"
#include "online/live_frame.h"
#include "online/session_log.h"

#include <QByteArray>

namespace session {

// The byte-order mark and the header row.
QByteArray frameCsvHead();
void appendFrameCsvRow(QByteArray& out, const online::LiveFrame& frame);
// The whole log through the program's atomic save.
common::Failure saveFrameCsv(const online::SessionLog& log, const QByteArray& path);

}  // namespace session
