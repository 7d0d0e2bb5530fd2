// --log=FILE: every phylomet.* line (log_categories.h), time-stamped, appended
// to a file whatever QT_LOGGING_RULES says; other messages go where they went
// before. A line that cannot be written is dropped: the log never stops, slows
// or ends the program.
#pragma once

#include "common/failure.h"

#include <QByteArray>

namespace common {

// Opens path (the system's bytes) for appending, creating it when missing,
// and turns every phylomet.* category on. A folder, or a FIFO nobody reads, is
// refused (Fault::Open and its errno) and the log stays as it was. Called at
// start, before the reader threads.
Failure logToFile(const QByteArray& path);

}  // namespace common
