/*
 * Settles which measurement library a command means, opens it and stores finished downloads in it.
 * An empty path from libraryPath stands for no library: openExistingLibrary reports it as missing,
 * while keepDownload takes it as nothing to do. Both put the path in front of a failure's reason
 * through libraryFailureText.
 */
#include "cli/library_access.h"

#include "common/file_identity.h"
#include "common/log_categories.h"

#include <QFile>

namespace cli {

QString libraryPath(const CliOptions& options) {
  // Tested first, so --no-library wins even when --library names a file.
  if (options.noLibrary) return {};
  if (!options.libraryFile.isEmpty()) return QFile::decodeName(options.libraryFile);
  return library::defaultLibraryPath();
}

QString libraryFailureText(const QString& path, const common::Failure& failure) {
  return QStringLiteral("%1: %2").arg(path, failure.reason());
}

std::unique_ptr<library::Library> openExistingLibrary(const QString& path, CliPort& port) {
  // Library::open would make a missing file, so absence has to be caught before it is called.
  if (path.isEmpty() || common::pathKind(QFile::encodeName(path)) == common::PathKind::Missing) {
    port.error(QStringLiteral("%1: no library there yet (download or library import makes it)").arg(path));
    return nullptr;
  }
  library::Library::Opened opened = library::Library::open(path);
  if (opened.failure) {
    port.error(libraryFailureText(path, opened.failure));
    return nullptr;
  }
  // The library is a member of a local, which return would not move by itself; a unique_ptr cannot
  // be copied.
  return std::move(opened.library);
}

library::RecordFilter recordFilter(const CliOptions& options, const QString& name, download::PathMode mode) {
  library::RecordFilter filter;
  filter.from = options.from;
  filter.to = options.to;
  filter.name = name;
  filter.mode = mode;
  filter.importId = options.importId;
  filter.newInImport = options.onlyNew;
  return filter;
}

void keepDownload(const CliOptions& options, CliPort& port, const library::ImportSource& source, QByteArrayView raw) {
  const QString path = libraryPath(options);
  if (path.isEmpty()) return;
  // Whatever the library says, the download's table is still written: one line, and on.
  const auto said = [&](const common::Failure& f) {
    qCDebug(common::lcFiles) << "download not kept in the library" << path << f.reason();
    port.error(QStringLiteral("library: ") + libraryFailureText(path, f));
  };
  library::Library::Opened opened = library::Library::open(path);
  if (opened.failure) return said(opened.failure);
  const library::ImportOutcome kept = opened.library->importImage(source, raw);
  if (kept.failure) return said(kept.failure);
  // With 120 records read and 20 of them new, the line says 20 new records, 100 already kept.
  port.info(QStringLiteral("library: %1 new records, %2 already kept")
                .arg(kept.newRecords)
                .arg(kept.records - kept.newRecords));
}

}  // namespace cli
