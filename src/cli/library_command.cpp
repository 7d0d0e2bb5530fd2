// library: the measurement library from the command line: its imports, its
// records as the results table's CSV, imports of files, an import's bytes, a
// backup and the integrity check.
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/library_access.h"
#include "cli/output.h"
#include "cli/table_input.h"
#include "cli/terminal_text.h"
#include "common/file_identity.h"
#include "common/termination.h"
#include "download/csv_export.h"

#include <QFile>
#include <algorithm>

namespace cli {

namespace {

// Plain text to standard output, control bytes shown on a terminal.
int printText(const QString& text, CliPort& port) {
  // Going through Outputs turns a failed or interrupted write to standard output into an exit
  // code, as for a file.
  Outputs outputs(port);
  const QByteArray bytes = text.toUtf8();
  const Producer produce = [&](const Sink& sink) {
    // Into a file or pipe the bytes go out whole and unchanged; only a terminal gets them line by
    // line through terminalLine.
    if (!isTerminal(1)) return sink(bytes.constData(), bytes.size());
    for (const QByteArray& line : bytes.split('\n')) {
      // Text that ends in a newline leaves an empty last piece after the split, which would print
      // as an extra blank line. Blank lines inside the text are dropped by the same test.
      if (line.isEmpty()) continue;
      const QByteArray shown = terminalLine(line) + '\n';
      if (!sink(shown.constData(), shown.size())) return false;
    }
    return true;
  };
  if (int c = outputs.write("-", produce)) return c;
  return outputs.commit();
}

// Describes where an import came from, for the last column of listImports. A serial number or
// device path that is empty shows as "-", so the words around it still read.
QString sourceText(const library::ImportSource& s) {
  switch (s.kind) {
    case library::SourceKind::Instrument:
      return QStringLiteral("instrument %1 at %2")
          .arg(s.serial.isEmpty() ? QStringLiteral("-") : s.serial,
               s.devicePath.isEmpty() ? QStringLiteral("-") : s.devicePath);
    case library::SourceKind::Image:
    case library::SourceKind::Table:
      return QStringLiteral("%1 %2 (%3 bytes)")
          .arg(s.kind == library::SourceKind::Image ? QStringLiteral("image") : QStringLiteral("table"), s.filePath)
          .arg(s.fileSize);
  }
  return {};
}

// The imports, newest first, as an aligned table; the source last, its
// paths being of any length.
int listImports(library::Library& lib, CliPort& port) {
  common::Failure failure;
  const std::vector<library::ImportInfo> imports = lib.imports(&failure);
  // The failure is asked for apart from the list, because an empty list is a valid answer: a
  // library without imports prints the heading alone.
  if (failure) {
    port.error(libraryFailureText(lib.path(), failure));
    return kExitUsage;
  }
  const QStringList head = {QStringLiteral("IMPORT"), QStringLiteral("WHEN"), QStringLiteral("RECORDS"),
                            QStringLiteral("NEW"), QStringLiteral("SOURCE")};
  // The heading is row 0, so its titles count towards the column widths like any other cell.
  std::vector<QStringList> rows{head};
  for (const library::ImportInfo& i : imports)
    rows.push_back({QString::number(i.id), i.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    QString::number(i.records), QString::number(i.newRecords), sourceText(i.source)});
  // Each column is as wide as its longest cell. With imports 7 and 12 the first column is 6 wide,
  // from the title IMPORT, so 12 gets four spaces before it.
  std::vector<qsizetype> width(head.size(), 0);
  for (const QStringList& r : rows)
    for (qsizetype c = 0; c < r.size(); ++c) width[size_t(c)] = std::max(width[size_t(c)], r[c].size());
  QString text;
  for (const QStringList& r : rows) {
    QStringList cells;
    // Stops one short of the end: the source column is added below without padding, so no line
    // carries trailing spaces.
    for (qsizetype c = 0; c + 1 < r.size(); ++c) {
      // Numbers to the right, the date to the left.
      const qsizetype w = width[size_t(c)];
      cells << (c == 1 ? r[c].leftJustified(w) : r[c].rightJustified(w));
    }
    cells << r.last();
    text += cells.join(QStringLiteral("  ")) + QLatin1Char('\n');
  }
  return printText(text, port);
}

// The import numbered id: kExitDone, or kExitUsage after saying there is none.
int findImport(library::Library& lib, qint64 id, CliPort& port, library::ImportInfo* info = nullptr) {
  // Looks the number up in the full list of imports. A library that cannot be read and a number
  // that is not there both give kExitUsage, each with its own message; info is filled only on
  // success and may be left null by a caller that just wants the check.
  common::Failure failure;
  const std::vector<library::ImportInfo> imports = lib.imports(&failure);
  if (failure) {
    port.error(libraryFailureText(lib.path(), failure));
    return kExitUsage;
  }
  const auto it =
      std::find_if(imports.begin(), imports.end(), [&](const library::ImportInfo& i) { return i.id == id; });
  if (it == imports.end()) {
    port.error(QStringLiteral("%1: no import %2 (library list shows them)").arg(lib.path()).arg(id));
    return kExitUsage;
  }
  if (info) *info = *it;
  return kExitDone;
}

// Finds the records the options select, puts them into a results table and writes that as a
// workbook or as CSV. Nothing is written until the import number and the search have both
// succeeded.
int writeRecords(const CliOptions& options, library::Library& lib, CliPort& port) {
  const QByteArray out = options.output.isEmpty() ? QByteArrayLiteral("-") : options.output;
  // Zero means that no import was asked for. Without this check an unknown number would look like
  // an import with no matching records.
  if (options.importId)
    if (int code = findImport(lib, options.importId, port)) return code;
  library::Found found = lib.find(recordFilter(options, options.name, options.mode), true);
  if (found.failure) {
    port.error(libraryFailureText(lib.path(), found.failure));
    return kExitUsage;
  }
  download::ResultsTable table;
  // The mode has to be set before the next line, which moves the table away; only found's other
  // members may be used after that.
  found.table.mode = options.mode;
  table.showCsv(std::move(found.table));
  Outputs outputs(port);
  if (options.xlsx) {
    // The workbook's contents hold a pointer to this set, so it must stay alive until
    // writeWorkbook returns.
    const download::DataSet records = table.dataSet();
    if (int c = outputs.writeWorkbook(out, {.records = &records})) return c;
    if (int c = outputs.commit()) return c;
    if (out != "-") port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(shownPath(out)));
    return kExitDone;
  }
  const auto encoding = options.utf8 ? download::CsvEncoding::Utf8 : download::CsvEncoding::Gb2312;
  download::Gb2312Loss loss;
  const Producer csv = [&](const Sink& sink) {
    // The count starts afresh whenever the producer runs, so that it describes one pass over the
    // table only.
    loss = {};
    return download::writeCsv(table, sink, encoding, &loss);
  };
  if (int c = outputs.write(out, forTerminal(out, encoding == download::CsvEncoding::Utf8, csv))) return c;
  if (int c = outputs.commit()) return c;
  // Said after the commit, when the file with the replaced characters is really in place. It is a
  // notice: the exit code stays kExitDone.
  if (!loss.empty())
    port.error(QStringLiteral("%1 cells hold text that GB2312 cannot hold, written with '?' for it (--encoding "
                              "utf-8 keeps it)")
                   .arg(loss.cells));
  if (out != "-") port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(shownPath(out)));
  return kExitDone;
}

// Each file one import; a file that cannot be read is named and the others go on.
int importFiles(const CliOptions& options, library::Library& lib, CliPort& port) {
  // The exit code for all the files together. kExitUsage replaces whatever is held, any other code
  // replaces only kExitDone: partial, unreadable, partial ends as kExitUsage.
  int worst = kExitDone;
  for (const QByteArray& path : options.files) {
    TableFile file;
    int code = readTableFile(path, options, port, file);
    // Codes above 128 are 128 plus a signal's number, so an interrupt gives 130. They end the
    // command at once instead of being weighed against the other files.
    if (code > 128) return code;
    // A partly read table is still imported with the rows it has; its code is kept so that the
    // command's result shows the gap.
    if (code == kExitDone || code == kExitPartial) {
      library::ImportSource source;
      source.filePath = QFile::decodeName(path);
      source.fileSize = file.size;
      library::ImportOutcome kept;
      // An image is handed over as its bytes, a table as its parsed rows. That is why writeRaw can
      // give back the first but not the second.
      if (file.image) {
        source.kind = library::SourceKind::Image;
        kept = lib.importImage(source, file.bytes);
      } else {
        source.kind = library::SourceKind::Table;
        kept = lib.importTable(source, file.csv);
      }
      if (kept.failure) {
        port.error(
            QStringLiteral("%1 not kept: %2").arg(shownPath(path), libraryFailureText(lib.path(), kept.failure)));
        // Takes the place of kExitDone or kExitPartial from the reading: the file was readable,
        // but nothing of it counts as kept.
        code = kExitUsage;
      } else {
        port.info(QStringLiteral("%1: import %2, %3 records, %4 new")
                      .arg(shownPath(path))
                      .arg(kept.importId)
                      .arg(kept.records)
                      .arg(kept.newRecords));
      }
    }
    // A file that could not be read outweighs lines left out of another.
    if (code == kExitUsage || worst == kExitDone) worst = code;
    // Looked at between files, after the current one has been dealt with, so a signal does not cut
    // an import short here. A kill with signal 15 returns 143.
    if (int sig = common::termination::pending()) {
      port.error(QStringLiteral("interrupted; the files before it are kept"));
      return 128 + sig;
    }
  }
  return worst;
}

// Writes an import's stored bytes exactly as the library returns them, with no terminal treatment,
// since a changed byte would spoil the image.
int writeRaw(const CliOptions& options, library::Library& lib, CliPort& port) {
  library::ImportInfo info;
  if (int code = findImport(lib, options.importId, port, &info)) return code;
  // Answered from the import's entry before the bytes are asked for, so the user is pointed to
  // library records instead of getting a bare failure.
  if (!info.hasRaw) {
    port.error(QStringLiteral("import %1 is a CSV table's: the library keeps its rows, not its bytes (library "
                              "records --import %1 writes them)")
                   .arg(options.importId));
    return kExitUsage;
  }
  common::Failure failure;
  const QByteArray raw = lib.raw(options.importId, &failure);
  // Tested on its own, because the returned bytes alone do not say why they are missing.
  if (failure) {
    port.error(libraryFailureText(lib.path(), failure));
    return kExitUsage;
  }
  Outputs outputs(port);
  if (int c = outputs.write(options.output, [&](const Sink& sink) { return sink(raw.constData(), raw.size()); }))
    return c;
  if (int c = outputs.commit()) return c;
  if (options.output != "-")
    port.info(QStringLiteral("%1 bytes written to %2").arg(raw.size()).arg(shownPath(options.output)));
  return kExitDone;
}

// The library writes the copy itself, without Outputs. runLibrary has already put the destination
// through refuseOutputs; a failure here counts as an output not written, not as a bad library.
int backUp(const CliOptions& options, library::Library& lib, CliPort& port) {
  // Needs at least one file in the options; refuseOutputs relies on the same.
  const QByteArray& to = options.files.first();
  if (const common::Failure f = lib.backup(QFile::decodeName(to))) {
    port.error(QStringLiteral("cannot back up the library to %1: %2").arg(shownPath(to), f.reason()));
    return kExitNotWritten;
  }
  port.info(QStringLiteral("library backed up to %1").arg(shownPath(to)));
  return kExitDone;
}

// The result goes out through printText, so an "ok" that could not be written does not end as
// success.
int check(library::Library& lib, CliPort& port) {
  if (const common::Failure f = lib.check()) {
    port.error(libraryFailureText(lib.path(), f));
    return kExitUsage;
  }
  return printText(QStringLiteral("ok\n"), port);
}

// The outputs are checked before the library is opened, as the other
// commands check theirs before they read.
int refuseOutputs(const CliOptions& options, const QByteArray& libraryFile, CliPort& port) {
  // Stays empty for commands that write no file, and for library records without -o.
  QByteArray out;
  if (options.command == Command::LibraryRecords || options.command == Command::LibraryRaw) out = options.output;
  if (options.command == Command::LibraryBackup) out = options.files.first();
  // Must come before the return for an empty path: for library records empty means standard
  // output, which may be a terminal.
  if (options.command == Command::LibraryRecords)
    if (int code = refuseWorkbookOnTerminal(out.isEmpty() ? QByteArrayLiteral("-") : out, options.xlsx, port))
      return code;
  if (out.isEmpty()) return kExitDone;
  const char* role = options.command == Command::LibraryBackup ? "the backup" : "-o";
  // Comes before refuseExisting because --force lifts only that one. An output that names the
  // library itself is refused even with --force, and the user is not told to try it.
  if (int code = refuseSameFile({{"--library", libraryFile}, {role, out}}, port)) return code;
  return refuseExisting(out, options.force, port);
}

}  // namespace

// Checks the outputs, opens the library once and hands it to the command's function, whose exit
// code is returned. The library stays owned here and closes when this function returns.
int runLibrary(const CliOptions& options) {
  CliPort port;
  const QString path = libraryPath(options);
  const QByteArray file = QFile::encodeName(path);
  if (int code = refuseOutputs(options, file, port)) return code;
  // Only import makes a library; the others look at one that is there.
  std::unique_ptr<library::Library> opened;
  if (options.command != Command::LibraryImport) {
    opened = openExistingLibrary(path, port);
  } else {
    library::Library::Opened made = library::Library::open(path);
    if (made.failure) port.error(libraryFailureText(path, made.failure));
    opened = std::move(made.library);
  }
  if (!opened) return kExitUsage;
  library::Library& lib = *opened;
  switch (options.command) {
    case Command::LibraryList: return listImports(lib, port);
    case Command::LibraryRecords: return writeRecords(options, lib, port);
    case Command::LibraryImport: return importFiles(options, lib, port);
    case Command::LibraryRaw: return writeRaw(options, lib, port);
    case Command::LibraryBackup: return backUp(options, lib, port);
    case Command::LibraryCheck: return check(lib, port);
    // main sends only the six commands above here; another one ends in kExitUsage.
    default: break;
  }
  return kExitUsage;
}

}  // namespace cli
