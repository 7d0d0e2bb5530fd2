/*
 * Guards and carries out the writing of a command's results. The refuse functions run first and
 * return kExitDone, which must be zero for callers that test it with if, or a code after saying
 * why. Outputs then collects files through write and writeWorkbook, and commit finishes them
 * together; a failure on the way cancels them all. The path "-" means standard output throughout.
 */
#include "cli/output.h"

#include "common/file_identity.h"

#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "cli/terminal_text.h"
#include "common/termination.h"

#include <QDate>
#include <utility>

namespace cli {

namespace {
bool isStdout(const QByteArray& path) { return path == "-"; }
}  // namespace

// Open path gives GH_O_, the other mode GH_C_, then today's local date as eight digits and the
// ending for the format.
QByteArray defaultCsvName(download::PathMode mode, bool xlsx) {
  return (mode == download::PathMode::OpenPath ? QByteArrayLiteral("GH_O_") : QByteArrayLiteral("GH_C_")) +
         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() +
         (xlsx ? QByteArrayLiteral(".xlsx") : QByteArrayLiteral(".csv"));
}

QByteArray csvTarget(const QByteArray& output, download::PathMode mode, bool xlsx) {
  return output.isEmpty() ? defaultCsvName(mode, xlsx) : output;
}

int refuseWorkbookOnTerminal(const QByteArray& path, bool xlsx, CliPort& port) {
  if (!xlsx || !isStdout(path) || !isTerminal(1)) return kExitDone;
  port.error(
      QStringLiteral("an xlsx workbook is not for a terminal: give -o FILE, or send standard output to a "
                     "file or pipe"));
  return kExitUsage;
}

int refuseExisting(const QByteArray& path, bool force, CliPort& port) {
  if (force || isStdout(path)) return kExitDone;
  // A dangling link counts too: writing would go through it. A device or a
  // FIFO is written as a stream and never replaced: nothing to lose.
  const common::PathKind kind = common::pathKind(path);
  if (kind == common::PathKind::Missing || kind == common::PathKind::Other) return kExitDone;
  port.error(QStringLiteral("%1 exists; give --force to replace it").arg(shownPath(path)));
  return kExitNotWritten;
}

int refuseSameFile(const std::vector<NamedPath>& paths, CliPort& port) {
  // Each path is compared with those before it, by file identity and not by spelling. The pointers
  // stay valid because paths does not change meanwhile.
  std::vector<std::pair<const NamedPath*, common::FileIdentity>> seen;
  for (const NamedPath& p : paths) {
    // Options that were not given are empty, and two of them must not count as the same file.
    if (p.path.isEmpty() || isStdout(p.path)) continue;
    const std::optional<common::FileIdentity> id = common::fileIdentity(p.path);
    if (!id) continue;  // a folder that is not there: the write says so
    for (const auto& [other, otherId] : seen) {
      if (otherId == *id) {
        port.error(QStringLiteral("%1 and %2 name the same file (%3); give each its own")
                       .arg(QLatin1String(other->role), QLatin1String(p.role), shownPath(p.path)));
        return kExitUsage;
      }
    }
    seen.emplace_back(&p, *id);
  }
  return kExitDone;
}

int Outputs::write(const QByteArray& path, const Producer& produce) {
  auto file = isStdout(path) ? common::OutputFile::standardOutput() : std::make_unique<common::OutputFile>(path);
  common::OutputFile& f = *file;
  // Moving the pointer leaves the file where it is, so f stays valid. It joins the list before
  // open(), so that failed() cancels it with the others.
  files_.push_back(std::move(file));
  if (!f.open()) return failed(f);
  if (!produce([&f](const char* d, qsizetype n) { return f.write(d, size_t(n)); })) return failed(f);
  return kExitDone;
}

int Outputs::writeWorkbook(const QByteArray& path, const workbook::Contents& contents) {
  workbook::MadeWorkbook book;
  // The workbook is made in full before its output is opened; if that fails, the outputs written
  // so far are cancelled too.
  if (const common::Failure f = book.make(contents)) {
    for (auto& other : files_) other->cancel();
    const QString name = isStdout(path) ? QStringLiteral("standard output") : shownPath(path);
    port_.error(QStringLiteral("cannot write %1: %2").arg(name, f.reason()));
    return kExitNotWritten;
  }
  return write(path, [this, &book](const Sink& sink) {
    const bool copied = book.copyTo(sink);
    // Kept before write() sees the false result and calls failed(), which needs it to tell a read
    // failure from a write failure.
    made_ = book.readFailure();
    return copied;
  });
}

int Outputs::commit() {
  // The last look for a signal before files take their place; after it they are committed one by
  // one, in the order they were written.
  if (int sig = common::termination::pending()) {
    for (auto& f : files_) f->cancel();
    port_.error(QStringLiteral("interrupted; nothing written"));
    return 128 + sig;
  }
  for (auto& f : files_)
    if (!f->commit()) return failed(*f);
  return kExitDone;
}

int Outputs::failed(const common::OutputFile& f) {
  // The workbook's bytes could not be read back: that, not the output, failed.
  const common::Failure e = f.error() ? f.error() : std::exchange(made_, {});
  for (auto& other : files_) other->cancel();
  if (e.fault == common::Fault::Interrupted) {
    port_.error(QStringLiteral("interrupted; nothing written"));
    // Gives the same code as commit() does for a signal, 130 for Ctrl-C.
    return 128 + common::termination::pending();
  }
  const QString name = isStdout(f.path()) ? QStringLiteral("standard output") : shownPath(f.path());
  port_.error(QStringLiteral("cannot write %1: %2").arg(name, e.reason()));
  return kExitNotWritten;
}

}  // namespace cli
