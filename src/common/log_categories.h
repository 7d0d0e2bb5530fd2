// The diagnostic log's categories, one per library: what the program decided
// (an open retried, a download abandoned, a file refused), for whoever finds
// out why afterwards. Off unless QT_LOGGING_RULES turns them on
// ("phylomet.*.debug=true") or --log=FILE sends them to a file (diagnostics.h).
// Lines are written with qCDebug, at decisions only: never one per report.
#pragma once

#include <QLoggingCategory>

namespace common {

Q_DECLARE_LOGGING_CATEGORY(lcLink)      // phylomet.link: the instrument found, checked out, released
Q_DECLARE_LOGGING_CATEGORY(lcHid)       // phylomet.hid: opens and retries, hot-plug, reader threads
Q_DECLARE_LOGGING_CATEGORY(lcDownload)  // phylomet.download: a download started, ended, abandoned, stalled
Q_DECLARE_LOGGING_CATEGORY(lcOnline)    // phylomet.online: online work started and stopped
Q_DECLARE_LOGGING_CATEGORY(lcFiles)     // phylomet.files: files refused, lines left out, saves failed
Q_DECLARE_LOGGING_CATEGORY(lcSim)       // phylomet.sim: the simulated instrument plugged, unplugged, misbehaving
Q_DECLARE_LOGGING_CATEGORY(
    lcLibrary)  // phylomet.library: a library opened, made, refused; an import stored or abandoned

}  // namespace common
