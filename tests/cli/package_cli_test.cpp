// phylomet-cli package as a child process: the sample memory's package read
// back by check_package.py (folder and zip), and bad input with its exit code
// and nothing left behind.
#include "library/library.h"
#include "sim/sample_memory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the package command as a child process on a sample instrument memory and checks the folder
// or zip it writes, the exit code and that nothing stray is left. The fixture writes that memory
// to s.bin before each test, and run() returns a Result with the exit code, or -2 after a crash,
// and the error text. The content of a full package is judged by a Python script; the other tests
// look at file names, row counts and the last column themselves. Where a library is needed, a test
// first imports s.bin into lib.sqlite.
struct Result {
  int code = -1;
  QString err;
};

struct PackageCli : ::testing::Test {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }

  // asNobody: the program without root's power over permissions.
  Result run(const QStringList& args, bool asNobody = false) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // A fixed zone, so that no result depends on where the tests run.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    // Permission bits do not bind root, so the read-only cases would wrongly succeed in a test run
    // as root. Any other user is already bound by them and needs no change.
    if (asNobody && ::geteuid() == 0)
      p.setChildProcessModifier([] {
        // Runs in the child before the program starts. The group goes first, because after giving
        // up user 0 the process may no longer change it. If either step fails, code 10 ends the
        // child, which no case expects.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
      });
    p.start(QStringLiteral(PHYLOMET_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardError())};
  }
  // False also for a short write, so a test never goes on with a truncated input file.
  bool write(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }
  // QDir::System is needed for full.zip to be listed, as it is a link to a device and not to a
  // regular file.
  QStringList entries(const QString& folder) const {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // folder and its s.bin.
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(write(QStringLiteral("s.bin"), sim::sampleMemory()));
  }
};

// The package of the sample memory, read with Python's csv module: every
// data file's shape, names, dictionary and units, its values against the
// instrument's table and the fit table, the flmd's list, the zip's bytes.
TEST_F(PackageCli, TheSampleMemorysPackageHoldsTheFormatsRules) {
  // Shared by both runs, so the folder and the zip must hold the same package and can be checked
  // against each other.
  const QStringList common = {"--utc-offset", "+08:00", "--model", "all", "--name", "S"};
  const Result folder = run(QStringList{"package", "s.bin", "-o", "pkg"} + common);
  ASSERT_EQ(folder.code, 0) << folder.err.toStdString();
  // Four models of each of the sample's three curves: still three curves.
  EXPECT_TRUE(folder.err.endsWith("records, 3 curves written to pkg\n")) << folder.err.toStdString();
  ASSERT_EQ(run(QStringList{"package", "s.bin", "-o", "pkg.zip"} + common).code, 0);
  // The fit command's table is the reference for the fitted values in the package, so both must
  // use the same models.
  ASSERT_EQ(run({"fit", "s.bin", "--model", "all", "-o", "fit.csv"}).code, 0);
  // The macro is empty where no Python was found. Skipping here still leaves the exit codes and
  // the curve count above checked.
  if (QStringLiteral(PHYLOMET_PYTHON3).isEmpty()) GTEST_SKIP() << "no python3 on this platform";
  QProcess p;
  p.start(QStringLiteral(PHYLOMET_PYTHON3),
          {QStringLiteral(PHYLOMET_TEST_DATA "/../package/check_package.py"), path("pkg"), path("pkg.zip"),
           path("s.bin"), path("fit.csv"), QStringLiteral("S")});
  // The configured interpreter may be absent on the machine that runs the tests; that skips the
  // test and does not fail it.
  if (!p.waitForStarted()) GTEST_SKIP() << "python3 is not installed";
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
}

TEST_F(PackageCli, BadInputIsRefusedAndLeavesNothing) {
  ASSERT_EQ(run({"library", "import", "s.bin", "--library=lib.sqlite"}).code, 0);
  ASSERT_TRUE(write("unknown.txt", "plantType=C3 grass\n# a comment\nleafColour=green\n"));
  ASSERT_TRUE(write("malformed.txt", "plantType=C3 grass\nleafType broadleaf\n"));
  // The content is good; only the name is at fault. The prefix comes from the input's name when
  // --name is missing, and it must start with a letter, which "1" does not.
  ASSERT_TRUE(write("1.bin", sim::sampleMemory()));
  ASSERT_TRUE(write("zeros.bin", QByteArray(4096, '\0')));
  ASSERT_TRUE(QDir(dir.path()).mkpath("full/inside"));
  // Every write to /dev/full fails with "No space left on device", which gives a full disk without
  // filling one. Its case needs --force because the link already exists.
  ASSERT_TRUE(QFile::link("/dev/full", path("full.zip")));
  ASSERT_TRUE(QDir(dir.path()).mkpath("locked"));
  // QTemporaryDir makes its folder private to its owner, so it is opened up to let the
  // unprivileged child enter and read s.bin. The two folders set to 0555 can then be refused for
  // their own missing write permission and for nothing else.
  ASSERT_TRUE(QDir(dir.path()).mkpath("readonly-empty"));
  ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
  ::chmod(QFile::encodeName(path("s.bin")).constData(), 0644);
  ::chmod(QFile::encodeName(path("locked")).constData(), 0555);
  ::chmod(QFile::encodeName(path("readonly-empty")).constData(), 0555);
  // Code 1 stands for input or options that cannot be used, 4 for a place that cannot be written.
  const struct {
    const char* what;
    QStringList args;
    int code;
    const char* said;
    const char* out;  // must not be there (or stay as it was) afterwards
    bool asNobody;
  } cases[] = {
      {"an image without a record", {"zeros.bin", "-o", "p"}, 1, "no records", "p", false},
      {"a library filter that keeps no record",
       {"--kept", "--library=lib.sqlite", "--with-name", "NOSUCHLEAF", "-o", "p"},
       1,
       "no records",
       "p",
       false},
      {"an unknown methods field",
       {"s.bin", "--methods", "unknown.txt", "-o", "p"},
       1,
       "unknown.txt: line 3: unknown field 'leafColour'",
       "p",
       false},
      {"a methods line without '='",
       {"s.bin", "--methods", "malformed.txt", "-o", "p"},
       1,
       "malformed.txt: line 2: not a field=value line",
       "p",
       false},
      {"a prefix with a space",
       {"s.bin", "--name", "my leaf", "-o", "p"},
       1,
       "starts with a letter and holds only letters",
       "p",
       false},
      {"an input name that is no prefix", {"1.bin", "-o", "p"}, 1, "give one with --name", "p", false},
      {"a bad UTC offset", {"s.bin", "--utc-offset", "8", "-o", "p"}, 1, "--utc-offset takes +HH:MM", "p", false},
      {"a folder with files", {"s.bin", "-o", "full"}, 4, "holds files; give --force", nullptr, false},
      {"a full disk", {"s.bin", "-o", "full.zip", "--force"}, 4, "No space left on device", nullptr, false},
      {"a read-only folder to make it in", {"s.bin", "-o", "locked/p"}, 4, "nothing written", "locked/p", true},
      {"a read-only empty folder", {"s.bin", "-o", "readonly-empty"}, 4, "nothing written", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a temporary file left beside the target is blamed on the run
    // that made it.
    const QStringList before = entries(dir.path());
    const Result r = run(QStringList{"package"} + c.args, c.asNobody);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
    EXPECT_EQ(entries(dir.path()), before) << "nothing added beside the package's place";
    if (c.out) {
      EXPECT_FALSE(QFileInfo::exists(path(c.out)));
    }
  }
  // The refused folder must still hold what it held before, and the read-only ones must still be
  // empty.
  EXPECT_EQ(entries(path("full")), QStringList{"inside"});
  EXPECT_TRUE(entries(path("locked")).isEmpty());
  EXPECT_TRUE(entries(path("readonly-empty")).isEmpty());
}

// An empty folder is taken; one with files only with --force, and then the
// earlier files are gone and nothing of the swap is left beside it.
TEST_F(PackageCli, AFolderIsTakenOrReplacedWhole) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("empty"));
  ASSERT_EQ(run({"package", "s.bin", "-o", "empty"}).code, 0);
  // Without --name the prefix is the input's name without its ending, so s.bin gives s_survey.csv.
  EXPECT_TRUE(QFileInfo::exists(path("empty/s_survey.csv")));
  ASSERT_TRUE(write("empty/old.txt", "earlier"));
  // Another prefix makes the difference visible: if the new files were merely written into the old
  // folder, s_survey.csv would still be there.
  const Result r = run({"package", "s.bin", "-o", "empty", "--force", "--name", "N"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("empty/old.txt")));
  EXPECT_FALSE(QFileInfo::exists(path("empty/s_survey.csv")));
  EXPECT_TRUE(QFileInfo::exists(path("empty/N_survey.csv")));
  QStringList left = entries(dir.path());
  left.sort();
  // The parent folder is compared as a whole, so a set-aside copy of the old package or an
  // unfinished new one would show under any name.
  EXPECT_EQ(left, (QStringList{"empty", "s.bin"}));
}

}  // namespace

namespace {

// The library's records are the input with --kept; its filters choose them.
TEST_F(PackageCli, TheLibrarysRecordsChosenByItsFilters) {
  ASSERT_EQ(run({"library", "import", "s.bin", "--library=lib.sqlite"}).code, 0);
  // -1 marks a filter that keeps no record: that run must fail with code 1 and make no folder.
  const struct {
    QStringList filter;
    int surveyRows;  // open-path records
  } cases[] = {{{}, 24}, {{"--with-name", "leaf"}, 8}, {{"--from", "2030-01-01"}, -1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.join(' ').toStdString());
    // A new folder for each case, as a second run into the same one would be refused without
    // --force.
    const QString out = QStringLiteral("kept%1").arg(++n);
    const Result r = run(QStringList{"package", "--kept", "--library=lib.sqlite", "-o", out} + c.filter);
    if (c.surveyRows < 0) {
      EXPECT_EQ(r.code, 1) << r.err.toStdString();
      EXPECT_FALSE(QFileInfo::exists(path(out)));
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Records from the library have no input file to be named after, and the files then begin with
    // "library".
    QFile survey(path(out + "/library_survey.csv"));
    ASSERT_TRUE(survey.open(QIODevice::ReadOnly));
    // One newline is taken off for the header, so 25 newlines mean 24 records.
    EXPECT_EQ(survey.readAll().count('\n') - 1, c.surveyRows);
  }
}

}  // namespace

namespace {

// A point the library marks left out is left out of the package's fits,
// whether the records come from the library or from a file it holds.
TEST_F(PackageCli, ThePointsTheLibraryLeavesOutAreMarked) {
  ASSERT_EQ(run({"library", "import", "s.bin", "--library=lib.sqlite"}).code, 0);
  {
    // The inner block closes this connection before the program opens the same file, so the two
    // never hold the library at once.
    library::Library::Opened opened = library::Library::open(path("lib.sqlite"));
    ASSERT_FALSE(opened.failure);
    library::RecordFilter filter;
    // Only open-path records are listed, so that index 2 below is the third of these and matches a
    // row of the curves table.
    filter.mode = download::PathMode::OpenPath;
    const library::Found found = opened.library->find(filter);
    // Guards the index 2 used next; with fewer than three records the test stops here.
    ASSERT_GT(found.entries.size(), 2u);
    ASSERT_FALSE(opened.library->setLeftOut(found.entries[2].id, true));
  }
  // The second case gives the file itself as input, so its mark can come only from finding the
  // same record in the library. The third has the same input without a library and must show no
  // mark, which ties the mark to the library and not to the data.
  const struct {
    QStringList args;
    int marked;
  } cases[] = {
      {{"--kept", "--library=lib.sqlite"}, 1}, {{"s.bin", "--library=lib.sqlite"}, 1}, {{"s.bin", "--no-library"}, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const QString out = QStringLiteral("marked%1").arg(++n);
    const Result r = run(QStringList{"package", "-o", out, "--name", "M"} + c.args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile curves(path(out + "/M_AQ_curves.csv"));
    ASSERT_TRUE(curves.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = curves.readAll().split('\n');
    // The mark is the last column, so a marked row ends in ",1". Counting over all rows also
    // catches a mark on a wrong or additional record.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.endsWith(",1"); }),
              c.marked);
    if (c.marked) {
      // lines[0] is the header, so the entry at index 2 stands in lines[3].
      EXPECT_TRUE(lines[3].endsWith(",1")) << "the third record";
    }
  }
}

}  // namespace
