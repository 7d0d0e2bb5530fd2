#include "cli/output.h"

#include "cli/exit_codes.h"
#include "download/csv_export.h"

#include <QDate>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace cli {

namespace {
bool isStdout(const QString& path) { return path == QLatin1String("-"); }
}  // namespace

QString defaultCsvName(common::PathMode mode) {
  return (mode == common::PathMode::OpenPath ? QStringLiteral("GH_O_") : QStringLiteral("GH_C_")) +
         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv");
}

QString csvTarget(const QString& output, common::PathMode mode) {
  return output.isEmpty() ? defaultCsvName(mode) : output;
}

int refuseExisting(const QString& path, bool force, CliPort& port) {
  if (force || isStdout(path)) return kExitDone;
  const QFileInfo info(path);
  // A dangling link counts too: writing would go through it.
  if (!info.exists() && !info.isSymLink()) return kExitDone;
  port.error(QStringLiteral("%1 exists; give --force to replace it").arg(path));
  return kExitNotWritten;
}

int writeTable(const download::ResultsTable& table, const QString& path, bool force, CliPort& port) {
  if (isStdout(path)) {
    const bool ok = download::writeCsv(table, [](const char* d, qsizetype n) {
      return std::fwrite(d, 1, size_t(n), stdout) == size_t(n);
    });
    if (!ok || std::fflush(stdout) != 0) {
      port.error(QStringLiteral("cannot write the table to standard output"));
      return kExitNotWritten;
    }
    return kExitDone;
  }
  // Checked again: the file may have appeared while the instrument talked.
  if (int code = refuseExisting(path, force, port)) return code;
  const download::SaveResult r = download::saveCsv(table, path);
  if (!r.ok) {
    port.error(QStringLiteral("cannot write %1: %2").arg(path, r.error));
    return kExitNotWritten;
  }
  port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(path));
  return kExitDone;
}

int writeRaw(const uint8_t* data, size_t size, const QString& path, bool force, CliPort& port) {
  if (int code = refuseExisting(path, force, port)) return code;
  QSaveFile f(path);
  f.setDirectWriteFallback(true);
  bool ok = f.open(QIODevice::WriteOnly);
  ok = ok && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
  const QString why = f.errorString();
  if (!ok) f.cancelWriting();
  if (!ok || !f.commit()) {
    port.error(QStringLiteral("cannot write %1: %2").arg(path, ok ? f.errorString() : why));
    return kExitNotWritten;
  }
  return kExitDone;
}

}  // namespace cli
