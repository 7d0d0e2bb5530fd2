// The measurement library as a command finds it (--library=FILE, the default
// file, or none with --no-library), its failures in the CLI's words, and what
// download keeps there.
#pragma once

#include "cli/cli_options.h"
#include "cli/cli_port.h"
#include "common/failure.h"
#include "library/library.h"

#include <QByteArrayView>
#include <QString>
#include <memory>

namespace cli {

// The library's file; empty with --no-library.
QString libraryPath(const CliOptions& options);

// "<path>: <reason>".
QString libraryFailureText(const QString& path, const common::Failure& failure);

// Opens the library at path, which must be there already (download and
// library import make it); null, with the reason said, when it is missing or
// cannot be opened.
std::unique_ptr<library::Library> openExistingLibrary(const QString& path, CliPort& port);

// The library's records that --from, --to, --import and --new ask for, of
// one mode and with name (the record name's filter) in them.
library::RecordFilter recordFilter(const CliOptions& options, const QString& name, download::PathMode mode);

// Keeps a finished download in the library unless --no-library: one line on
// standard error with the counts (not with --quiet), or with why it could not
// be kept. The download's own outcome never depends on it.
void keepDownload(const CliOptions& options, CliPort& port, const library::ImportSource& source, QByteArrayView raw);

}  // namespace cli
