#include "common/log_categories.h"

namespace common {

// Debug lines are off by default: nothing reaches standard error or a test's output.
Q_LOGGING_CATEGORY(lcLink, "phylomet.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHid, "phylomet.hid", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDownload, "phylomet.download", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOnline, "phylomet.online", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "phylomet.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSim, "phylomet.sim", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibrary, "phylomet.library", QtWarningMsg)

}  // namespace common
