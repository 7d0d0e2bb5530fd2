// package: the records of files, the sample memory or the library as a data
// package in the leaf gas-exchange reporting format, a folder or a zip.
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/library_access.h"
#include "cli/output.h"
#include "common/file_identity.h"
#include "cli/table_input.h"
#include "common/gb_text.h"
#include "common/read_file.h"
#include "common/termination.h"
#include "download/csv_export.h"
#include "package/data_tables.h"
#include "package/methods.h"
#include "package/package.h"
#include "sim/sample_memory.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace cli {

namespace {

using download::PathMode;

// The records read so far, and the instrument's output as it came.
struct Gathered {
  // Reading order matters here: contentsOf() appends rows in this order and leftOut is matched to
  // them by position, so do not reorder the tables once leftOut is filled.
  std::vector<std::unique_ptr<download::ResultsTable>> tables;
  std::vector<QByteArray> images;
  // Stays empty when no library was consulted.
  analysis::PointMask leftOut;  // per open-path record, from the library
  package::InstrumentInfo instrument;
};

// A table without records is dropped here, so it adds neither rows nor a CSV copy to the package.
void addTable(Gathered& g, std::unique_ptr<download::ResultsTable> t) {
  if (t->recordCount() > 0) g.tables.push_back(std::move(t));
}

// The same bytes are decoded once for each mode, since one image can hold records of both; an
// image with only open-path records ends up as a single table. The bytes themselves are kept for
// the copy made in contentsOf().
void addImage(Gathered& g, const QByteArray& bytes) {
  g.images.push_back(bytes);
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    auto t = std::make_unique<download::ResultsTable>();
    fillFromImage(*t, bytes, mode);
    addTable(g, std::move(t));
  }
}

// The first file that cannot be read ends the loop, and the caller then abandons what was
// gathered. Left-out lines do not end it: files giving done, partial, done return kExitPartial.
int readFiles(const CliOptions& options, CliPort& port, Gathered& g) {
  int worst = kExitDone;
  for (const QByteArray& path : options.files) {
    TableFile file;
    const int code = readTableFile(path, options, port, file);
    if (code != kExitDone && code != kExitPartial) return code;
    if (code == kExitPartial) worst = code;
    if (file.image) {
      addImage(g, file.bytes);
    } else {
      auto t = std::make_unique<download::ResultsTable>();
      t->showCsv(std::move(file.csv));
      addTable(g, std::move(t));
    }
  }
  return worst;
}

int readLibrary(const CliOptions& options, CliPort& port, Gathered& g) {
  const std::unique_ptr<library::Library> opened = openExistingLibrary(libraryPath(options), port);
  if (!opened) return kExitUsage;
  library::Library& lib = *opened;
  QStringList serials;
  for (const library::ImportInfo& i : lib.imports())
    if (i.source.kind == library::SourceKind::Instrument && (!options.importId || i.id == options.importId) &&
        !i.source.serial.isEmpty() && !serials.contains(i.source.serial))
      serials << i.source.serial;
  // Imports of one instrument leave one serial in the list, which is used. With two different
  // serials no single instrument can be named, so the field is left unset.
  if (serials.size() == 1) g.instrument.serial = serials.first();
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    library::Found found = lib.find(recordFilter(options, options.withName, mode), true);
    if (found.failure) {
      port.error(libraryFailureText(lib.path(), found.failure));
      return kExitUsage;
    }
    // Closed-path entries add no marks, because the mask counts open-path rows only.
    if (mode == PathMode::OpenPath)
      for (const library::RecordEntry& e : found.entries) g.leftOut.push_back(e.leftOut);
    auto t = std::make_unique<download::ResultsTable>();
    // Set before the move below, after which found.table is spent.
    found.table.mode = mode;
    t->showCsv(std::move(found.table));
    addTable(g, std::move(t));
  }
  return kExitDone;
}

// The open-path records the library marks left out, as the light-response
// window leaves them out: files read are looked up there when it is there.
void leftOutInLibrary(const CliOptions& options, Gathered& g) {
  const QString path = libraryPath(options);
  // Without a library path, or with nothing at it, the mask stays empty and no open is tried.
  if (path.isEmpty() || common::pathKind(QFile::encodeName(path)) == common::PathKind::Missing) return;
  library::Library::Opened opened = library::Library::open(path);
  if (opened.failure) return;  // the package stands without the marks
  g.leftOut.clear();
  for (const auto& t : g.tables) {
    // Marks for a closed-path table would shift those of the open-path rows after it. With
    // open-path tables of 3 and 2 records, the second table's marks start at index 3.
    if (t->mode() != PathMode::OpenPath) continue;
    const std::vector<bool> marked = opened.library->leftOutOf(*t);
    g.leftOut.insert(g.leftOut.end(), marked.begin(), marked.end());
  }
}

// Without simulate or kept there must be at least one file, as first() needs one. Only the last
// suffix is cut: "run.1.csv" gives "run.1". The result may still be unfit as a prefix, which
// runPackage() checks.
QString defaultPrefix(const CliOptions& options) {
  if (options.simulate) return QStringLiteral("sample");
  if (options.kept) return QStringLiteral("library");
  return QFileInfo(QFile::decodeName(options.files.first())).completeBaseName();
}

// The package's contents from what was read: records, fits, output copies.
package::Contents contentsOf(const CliOptions& options, Gathered& g) {
  package::Contents c;
  c.programVersion = package::programVersion();
  // Tests whether an offset was given, not its value, so an offset of 0 is used as given.
  c.clock = options.utcOffset ? package::StandardClock(*options.utcOffset) : package::StandardClock();
  c.instrument = g.instrument;
  // Counts inputs, not tables: a table decoded from an image is covered by its image. One image
  // holding both modes is therefore one input, and its two CSV copies get no number.
  const size_t inputs = g.images.size() + std::count_if(g.tables.begin(), g.tables.end(), [](const auto& t) {
                          return t->source() == download::ResultsTable::Source::Csv;
                        });
  // Numbers the copies of all tables, those from images included. An image with both modes plus
  // one CSV file makes 2 inputs and 3 tables, so the copies end in _1, _2 and _3, while the lone
  // image has no number.
  int csvNumber = 0;
  for (size_t i = 0; i < g.images.size(); ++i)
    c.outputs.push_back(
        package::imageCopy(g.images[i], g.images.size() > 1 ? QStringLiteral("_%1").arg(i + 1) : QString()));
  for (const auto& t : g.tables) {
    download::DataSet& into = t->mode() == PathMode::OpenPath ? c.open : c.closed;
    const download::DataSet rows = t->dataSet();
    into.rows.insert(into.rows.end(), rows.rows.begin(), rows.rows.end());
    c.outputs.push_back(package::tableCopy(t->mode(), download::csvBytes(*t),
                                           inputs > 1 ? QStringLiteral("_%1").arg(++csvNumber) : QString()));
  }
  c.leftOutRows = g.leftOut;
  return c;
}

}  // namespace

// Checks the prefix, the methods file and the target before reading any records, so a refusal
// comes early. Nothing is written until the whole package has been built in memory.
int runPackage(const CliOptions& options) {
  CliPort port;
  const QByteArray out = options.output;
  const QString prefix = options.name.isEmpty() ? defaultPrefix(options) : options.name;
  if (const QString why = package::prefixProblem(prefix); !why.isEmpty()) {
    port.error(QStringLiteral("%1 (give one with --name)").arg(why));
    return kExitUsage;
  }
  QMap<QString, QString> methods;
  if (!options.methodsFile.isEmpty()) {
    // At most 1 MiB (1 << 20 bytes) is accepted for the methods file.
    const common::ReadResult in = common::readRegularFile(options.methodsFile, qint64(1) << 20);
    if (!in.ok) {
      port.error(QStringLiteral("cannot read %1: %2").arg(shownPath(options.methodsFile), in.failure.reason()));
      return kExitUsage;
    }
    const package::MethodsFile parsed = package::parseMethods(in.bytes);
    if (!parsed.ok()) {
      port.error(QStringLiteral("%1: line %2: %3")
                     .arg(shownPath(options.methodsFile))
                     .arg(parsed.errorLine)
                     .arg(parsed.error));
      return kExitUsage;
    }
    methods = parsed.values;
  }
  const bool zip = package::formOf(out) == package::Form::Zip;
  if (zip) {
    // Any nonzero code is a refusal, which relies on kExitDone being 0.
    if (int code = refuseExisting(out, options.force, port)) return code;
  } else {
    const package::Place place = package::placeOf(out);
    // --force does not help here: it lets a filled folder be replaced, not something that is no
    // folder.
    if (place == package::Place::NotFolder) {
      port.error(QStringLiteral("%1 exists and is no folder").arg(shownPath(out)));
      return kExitNotWritten;
    }
    if (place == package::Place::FullFolder && !options.force) {
      port.error(QStringLiteral("%1 holds files; give --force to replace it").arg(shownPath(out)));
      return kExitNotWritten;
    }
  }

  Gathered g;
  int read = kExitDone;
  if (options.simulate) addImage(g, sim::sampleMemory());
  else if (options.kept) read = readLibrary(options, port, g);
  else read = readFiles(options, port, g);
  // A partial read still makes a package from the lines that were good; the code is kept and
  // returned at the end.
  if (read != kExitDone && read != kExitPartial) return read;
  // Records from the library already brought their marks in readLibrary(). This has to come before
  // contentsOf(), which copies the mask.
  if (!options.kept && !options.noLibrary) leftOutInLibrary(options, g);
  package::Contents c = contentsOf(options, g);
  c.prefix = prefix;
  c.methods = methods;
  if (!package::hasRecords(c)) {
    port.error(QStringLiteral("no records to package; nothing written"));
    return kExitUsage;
  }
  // A model text that does not parse falls back to the default choice without a message.
  analysis::FitChoice choice = analysis::parseFitChoice(options.model.toStdString()).value_or(analysis::FitChoice{});
  choice.grouping = options.grouping;
  // The same grouping goes to the fit and to the package, so the two agree on what one curve is.
  c.grouping = options.grouping;
  const analysis::StopAsked stop = [] { return common::termination::pending() != 0; };
  c.fits = analysis::fitCurves(c.open, choice, stop, c.leftOutRows);
  // A signal can cut the fitting short, so the fits are not used until this check has passed.
  if (int sig = common::termination::pending()) {
    port.error(QStringLiteral("interrupted; nothing written"));
    return 128 + sig;
  }
  const std::vector<package::PackageFile> files = package::buildPackage(c);
  const common::Failure failure = zip ? package::writeZip(files, out) : package::writeFolder(files, out, options.force);
  if (failure) {
    // A signal during writing also comes back as a failure, so it is looked for first and reported
    // as an interruption: SIGINT (2) gives 130. A signal after a successful write changes nothing.
    if (int sig = common::termination::pending()) {
      port.error(QStringLiteral("interrupted; nothing written"));
      return 128 + sig;
    }
    // The failure may name a file of its own; the target stands in when it names none.
    port.error(QStringLiteral("cannot write %1: %2; nothing written")
                   .arg(shownPath(failure.path.isEmpty() ? out : failure.path),
                        failure.reason() + (failure.detail.isEmpty()
                                                ? QString()
                                                : QStringLiteral(" (") + failure.detail + QLatin1Char(')'))));
    return kExitNotWritten;
  }
  port.info(QStringLiteral("%1 files, %2 open-path and %3 closed-path records, %4 curves written to %5")
                .arg(files.size())
                .arg(c.open.rows.size())
                .arg(c.closed.rows.size())
                .arg(package::firstFitOfEachCurve(c.fits).size())
                .arg(shownPath(out)));
  // Not simply kExitDone: kExitPartial tells the caller that input lines were left out, though the
  // package was written.
  return read;
}

}  // namespace cli
