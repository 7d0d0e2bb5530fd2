/*
 * Builds the package's files in memory from one Contents; writing them to disk is left to
 * writeFolder and writeZip. A builder collects each file's bytes together with an entry that
 * describes it. The tables come first, then the methods, the instrument file and the instrument's
 * own outputs. The file-level metadata and README.txt come last, because both are made from the
 * finished list of entries.
 */
#include "package/package.h"

#include "package/data_tables.h"
#include "package/metadata.h"

namespace package {

OutputCopy imageCopy(const QByteArray& bytes, const QString& number) {
  return {QStringLiteral("instrument_output") + number, QStringLiteral("bin"),
          QStringLiteral("the instrument's memory image, its bytes as downloaded"), bytes};
}

// The closed-path mark follows the number, so the two tables of one download get different names:
// number "2" gives instrument_output2 and instrument_output2_closed_path. The prefix and suffix
// are joined on later, in buildPackage.
OutputCopy tableCopy(download::PathMode mode, QByteArray csv, const QString& number) {
  const bool open = mode == download::PathMode::OpenPath;
  return {QStringLiteral("instrument_output") + number + (open ? QString() : QStringLiteral("_closed_path")),
          QStringLiteral("csv"),
          open ? QStringLiteral("the open-path table as the program saves it (GB2312)")
               : QStringLiteral("the closed-path table as the program saves it (GB2312)"),
          std::move(csv)};
}

namespace {

// Files and entries grow in step through add, so every file has its description. Contents is held
// by reference and must outlive the builder.
struct Builder {
  const Contents& c;
  std::vector<PackageFile> files;
  std::vector<FileEntry> entries;

  QString named(const QString& stem, const char* suffix) const {
    return c.prefix + QLatin1Char('_') + stem + QLatin1Char('.') + QLatin1String(suffix);
  }
  void add(const QString& name, const QString& description, QByteArray bytes, bool isTable,
           const QString& standard = QStringLiteral("ESS-DIVE leaf-level gas exchange reporting format v1")) {
    files.push_back({name, std::move(bytes)});
    entries.push_back({name, description, isTable, standard});
  }
  // Makes two files: stem "survey" gives PREFIX_survey.csv and its dictionary
  // PREFIX_survey_dd.csv.
  void addTable(const Table& t) {
    add(named(t.stem, "csv"), t.description, t.csv, true);
    add(named(t.stem + QStringLiteral("_dd"), "csv"), QStringLiteral("data dictionary of ") + named(t.stem, "csv"),
        dictionaryCsv(t), true);
  }
  void addMethods(const QString& stem, const QString& about, MethodsOf of) {
    add(named(QStringLiteral("methods_") + stem, "csv"), QStringLiteral("methods metadata of the ") + about,
        methodsCsv(c, of), true);
  }
};

}  // namespace

std::vector<PackageFile> buildPackage(const Contents& c) {
  Builder b{c, {}, {}};
  const bool open = !c.open.rows.empty();
  // Fits alone are not enough: without open-path rows the curve tables and their methods are left
  // out too.
  const bool curves = open && !c.fits.empty();
  if (open) b.addTable(surveyTable(c));
  if (curves) {
    b.addTable(curvesTable(c));
    b.addTable(parametersTable(c));
  }
  if (!c.closed.rows.empty()) b.addTable(closedPathTable(c));
  if (open) b.addMethods(QStringLiteral("survey"), QStringLiteral("survey data"), MethodsOf::Survey);
  if (curves) {
    b.addMethods(QStringLiteral("AQ_curves"), QStringLiteral("light response curves"), MethodsOf::Curves);
    b.addMethods(QStringLiteral("AQ_parameters"), QStringLiteral("light response curve parameters"),
                 MethodsOf::Parameters);
  }
  b.add(b.named(QStringLiteral("instrument"), "csv"), QStringLiteral("the instrument the data were measured with"),
        instrumentCsv(c), true);
  for (const OutputCopy& o : c.outputs)
    b.add(b.named(o.stem, o.suffix.toLatin1().constData()), o.description, o.bytes, false,
          QStringLiteral("instrument output"));
  const QString flmdName = b.named(QStringLiteral("flmd"), "csv");
  const QString readme = QStringLiteral("README.txt");
  // The file-level metadata and README.txt name themselves too.
  std::vector<FileEntry> all = b.entries;
  // Both entries must be in the list before either text is made, since each text is given the
  // whole list.
  all.push_back({flmdName, QStringLiteral("file-level metadata: every file of the package"), true,
                 QStringLiteral("ESS-DIVE file-level metadata reporting format v1")});
  all.push_back({readme, QStringLiteral("what each file of the package is (English)"), false, QStringLiteral("N/A")});
  b.files.push_back({flmdName, flmdCsv(c, all)});
  b.files.push_back({readme, readmeText(c, all)});
  return b.files;
}

// QStringLiteral needs PHYLOMET_VERSION to be defined as a string literal.
QString programVersion() { return QStringLiteral(PHYLOMET_VERSION); }

Form formOf(const QByteArray& path) { return path.toLower().endsWith(".zip") ? Form::Zip : Form::Folder; }

}  // namespace package
