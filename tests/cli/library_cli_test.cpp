// phylomet-cli and the measurement library, as a child process against the
// simulated instrument: what download keeps, the library's records as the
// download's own CSV bytes, an import's exact bytes, imports of files, a
// library that is broken or none, backup and check. Every run has its own
// folder, its own library in it, and a private home.
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Drives the built program as a child process against a simulated instrument and judges it from
// outside, by exit code, output streams and the files it leaves. Each test gets a fresh fixture
// with two temporary folders, a working one and a home; run() starts the program in them and
// returns a Result. Tests first fill a library by download or import, then read it back through
// the library subcommands and compare with the download's own table or a golden file. Runs share
// state only through files in these folders, so their order within a test matters: expected import
// numbers count up from 1.
const QString kData = QStringLiteral(PHYLOMET_TEST_DATA "/../download/");
const QString kFixture = kData + QStringLiteral("fixture_memory.bin");

using testing_support::readAll;
using testing_support::writeFile;

// out stays raw bytes because the tables may be GBK or UTF-8 and are compared byte for byte; err
// is decoded, since it is only searched as text.
struct Result {
  int code = -1;
  QByteArray out;
  QString err;
};

// Googletest builds a new fixture for each test, so a library never carries over from one test to
// the next, and both folders are deleted with it.
struct LibraryCli : ::testing::Test {
  QTemporaryDir dir;   // the working folder and the library
  QTemporaryDir home;  // HOME and XDG_DATA_HOME: never the user's

  QString path(const QString& name) const { return dir.filePath(name); }
  // The path is absolute and joined to the option with '=', the one form the parser takes for
  // --library.
  QString lib() const { return QStringLiteral("--library=") + path(QStringLiteral("lib.sqlite")); }
  QString dataHome() const { return home.filePath(QStringLiteral("data")); }

  // Blocks until the program ends. A nonzero exit code is no failure here: it is returned, and the
  // caller decides which code it expects.
  Result run(const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed UTF-8 locale keeps messages and arguments such as 杨树 independent of the machine's
    // own settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), home.path());
    // Nothing creates this folder beforehand, so whatever turns up under the home was made by the
    // program.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(PHYLOMET_CLI), args);
    // EXPECT, because googletest's ASSERT macros return without a value and cannot stand in a
    // function that returns a Result. After a timeout the function therefore goes on, with the
    // failure recorded.
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    Result r;
    // A crash gives -2, which no real exit status can equal, so it cannot pass for an expected
    // code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // Every file under the private home, relative to it.
  QStringList homeFiles() const {
    // The listing does not descend: it gives top-level names, folders included, which is enough to
    // tell whether anything was created. Hidden entries count too.
    QStringList out;
    const QDir h(home.path());
    for (const QFileInfo& f : h.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
      out << f.fileName();
    return out;
  }
};

// The first cell of each data row: the records' names, in table order.
QStringList names(const QByteArray& gbCsv) {
  // GBK is a superset of GB2312, so it decodes the default encoding. decode() returns a proxy
  // object, hence the explicit conversion to QString before split().
  QStringList lines = QStringDecoder("GBK").decode(gbCsv).operator QString().split(QStringLiteral("\r\n"));
  QStringList out;
  // Skips the header and the last two pieces of the split. Three names need six pieces, so that i
  // takes 1, 2 and 3. Output without data rows gives an empty list, and so does no output at all,
  // which is why callers look at the exit code as well.
  for (qsizetype i = 1; i + 2 < lines.size(); ++i) out << lines[i].section(QLatin1Char(','), 0, 0);
  return out;
}

// All four rounds use one library, so the later ones also show that mode and encoding shape only
// the written table and not what counts as the same record.
TEST_F(LibraryCli, RecordsOfADownloadAreItsOwnCsvBytesInBothModesAndEncodings) {
  const struct {
    const char* mode;
    const char* encoding;
  } cases[] = {{"open", "gb2312"}, {"closed", "gb2312"}, {"open", "utf-8"}, {"closed", "utf-8"}};
  // Empty marks the first round; afterwards it holds the number as captured text, ready to compare
  // with the later counts.
  QString kept;  // the first download's count of records
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.encoding);
    Result r = run({"download", "--simulate=" + kFixture, lib(), "--mode", c.mode, "--encoding", c.encoding, "-o",
                    "d.csv", "--force"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Every download is one import; the same records again are new only the first time.
    const QRegularExpression counts(QStringLiteral("^library: (\\d+) new records, (\\d+) already kept$"),
                                    QRegularExpression::MultilineOption);
    // The multiline option lets ^ and $ match around the counts line even when other messages
    // stand before or after it.
    const QRegularExpressionMatch m = counts.match(r.err);
    ASSERT_TRUE(m.hasMatch()) << r.err.toStdString();
    if (kept.isEmpty()) {
      kept = m.captured(1);
      EXPECT_GT(kept.toInt(), 0);
      EXPECT_EQ(m.captured(2), QStringLiteral("0"));
    } else {
      // The same memory must bring 0 new records, and the number already kept must equal what the
      // first round stored.
      EXPECT_EQ(m.captured(1), QStringLiteral("0"));
      EXPECT_EQ(m.captured(2), kept);
    }

    r = run({"library", "records", lib(), "--mode", c.mode, "--encoding", c.encoding, "-o", "r.csv", "--force"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Whole files are compared, so header, row order, line ends and encoding must agree as well as
    // the values.
    EXPECT_EQ(readAll(path("r.csv")), readAll(path("d.csv")));
    // Standard output, the default, gets the same bytes.
    r = run({"library", "records", lib(), "--mode", c.mode, "--encoding", c.encoding});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, readAll(path("d.csv")));
  }
  // --quiet keeps the counts to itself.
  Result r = run({"download", "--simulate=" + kFixture, lib(), "-o", "q.csv", "--quiet"});
  EXPECT_EQ(r.code, 0);
  // The complete error stream must be empty, not just free of the counts line.
  EXPECT_EQ(r.err, QString());
  // An existing file is kept unless forced.
  writeFile(path("keep.csv"), "keep");
  r = run({"library", "records", lib(), "-o", "keep.csv"});
  // Code 4 stands for an output that could not be written; faults of the library or of a request
  // to it give 1.
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(r.err.contains("keep.csv exists; give --force")) << r.err.toStdString();
  EXPECT_EQ(readAll(path("keep.csv")), "keep");
}

TEST_F(LibraryCli, RecordsAreChosenByDateNameAndImport) {
  // One download fills the library, and the cases below only read it, so they do not depend on
  // their order.
  ASSERT_EQ(run({"download", "--simulate=" + kFixture, lib(), "-o", "d.csv"}).code, 0);
  const QString leaf1 = QStringLiteral("LEAF0001"), leaf2 = QStringLiteral("LEAF0002"),
                poplar = QStringLiteral("杨树0012");
  // The time cases pin the records down: LEAF0002 passes both --from and --to at 09:13:40, so it
  // was taken in that very second, and one second later only 杨树0012 is left. The name filter finds
  // a part of the name and ignores case, as "leaf" finds LEAF0001.
  const struct {
    QStringList filter;
    QStringList names;
  } cases[] = {
      {{}, {leaf1, leaf2, poplar}},
      // Both ends included, to the second.
      {{"--from", "2024-06-18T09:13:40"}, {leaf2, poplar}},
      {{"--to", "2024-06-18T09:13:40"}, {leaf1, leaf2}},
      {{"--from", "2024-06-18T09:13:41", "--to", "2024-06-18T14:40:00"}, {poplar}},
      // A bare date is the whole day at either end.
      {{"--to", "2024-06-18"}, {leaf1, leaf2, poplar}},
      {{"--from", "2024-06-18"}, {leaf1, leaf2, poplar}},
      {{"--to", "2024-06-17"}, {}},
      {{"--from", "2024-06-19"}, {}},
      {{"--name", "leaf"}, {leaf1, leaf2}},
      {{"--name", "杨树"}, {poplar}},
      {{"--import", "1"}, {leaf1, leaf2, poplar}},
      {{"--import", "1", "--new"}, {leaf1, leaf2, poplar}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.join(' ').toStdString());
    const Result r = run(QStringList{"library", "records", lib()} + c.filter);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(names(r.out), c.names);
  }
  // Asking for an import that does not exist is an error and makes no output file, whereas a
  // filter that matches nothing, such as --to 2024-06-17, succeeds with a table without records.
  const Result none = run({"library", "records", lib(), "--import", "2", "-o", "none.csv"});
  EXPECT_EQ(none.code, 1);
  EXPECT_TRUE(none.err.contains("no import 2")) << none.err.toStdString();
  EXPECT_FALSE(QFile::exists(path("none.csv")));
  // The same download again brought nothing new.
  ASSERT_EQ(run({"download", "--simulate=" + kFixture, lib(), "-o", "d.csv", "--force"}).code, 0);
  // An import lists every record it contained, even those kept earlier; --new narrows it to the
  // records this import was the first to bring.
  EXPECT_EQ(names(run({"library", "records", lib(), "--import", "2"}).out), (QStringList{leaf1, leaf2, poplar}));
  EXPECT_EQ(names(run({"library", "records", lib(), "--import", "2", "--new"}).out), QStringList());
}

TEST_F(LibraryCli, RawGivesTheDownloadsExactBytesAndNothingForATable) {
  // The order sets the numbers used below: the download becomes import 1 and the table import 2.
  Result r = run({"download", "--simulate=" + kFixture, lib(), "-o", "d.csv", "--raw", "d.bin"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  r = run({"library", "import", lib(), kData + "golden_closed.csv"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();

  r = run({"library", "raw", "1", lib(), "-o", "r.bin"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(readAll(path("r.bin")), readAll(path("d.bin")));
  // The fixture file has only 896 bytes, so 2048 shows that the library kept what was read from
  // the instrument and not the file behind the simulation.
  ASSERT_EQ(readAll(path("r.bin")).size(), 2048);

  // Import 2 exists but came from a table and has no image to give; import 3 was never made. Both
  // must fail without creating x.bin.
  const struct {
    const char* import;
    const char* message;
  } refused[] = {{"2", "import 2 is a CSV table's"}, {"3", "no import 3"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.import);
    r = run({"library", "raw", c.import, lib(), "-o", "x.bin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.bin")));
  }
  // An existing file is kept unless forced.
  r = run({"library", "raw", "1", lib(), "-o", "d.csv"});
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(r.err.contains("d.csv exists; give --force")) << r.err.toStdString();
}

TEST_F(LibraryCli, ImportKeepsEachFileOnceAndGoesOnPastAnUnreadableOne) {
  const QString table = kData + "golden_open.csv";
  // The missing file stands between two good ones, so the table is reached only if the command
  // carries on after the error.
  Result r = run({"library", "import", lib(), kFixture, "missing.bin", table});
  // One unreadable file is enough for code 1, although the other two were imported.
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("cannot read missing.bin")) << r.err.toStdString();
  const QRegularExpression line(QStringLiteral("^(.*): import (\\d+), (\\d+) records, (\\d+) new$"),
                                QRegularExpression::MultilineOption);
  QStringList first;
  for (auto m = line.globalMatch(r.err); m.hasNext();) {
    const QRegularExpressionMatch one = m.next();
    first << one.captured(1) + " " + one.captured(2);
    EXPECT_GT(one.captured(4).toInt(), 0) << one.captured(0).toStdString();
  }
  // The unreadable file uses up no number: the table after it is import 2, not 3.
  EXPECT_EQ(first, (QStringList{kFixture + " 1", table + " 2"}));

  // The same files again: every record already kept.
  r = run({"library", "import", lib(), kFixture, table});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  int lines = 0;
  // The loop counts its matches, since it would pass without checking anything if no line matched;
  // the count is compared with 2 below.
  for (auto m = line.globalMatch(r.err); m.hasNext(); ++lines) {
    const QRegularExpressionMatch one = m.next();
    EXPECT_EQ(one.captured(4), QStringLiteral("0")) << one.captured(0).toStdString();
    EXPECT_GT(one.captured(3).toInt(), 0);
  }
  EXPECT_EQ(lines, 2) << r.err.toStdString();

  // The list, newest first: the sources as they were named.
  r = run({"library", "list", lib()});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList rows = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
  // The header and four imports: repeating a file adds an entry to the list even when it brings no
  // new record.
  ASSERT_EQ(rows.size(), 5) << r.out.toStdString();
  EXPECT_TRUE(rows[0].startsWith("IMPORT  WHEN")) << rows[0].toStdString();
  const QString tableSize = QString::number(QFileInfo(table).size());
  // Numbers are right-aligned in six columns with two spaces after them. Newest first puts import
  // 4 in row 1 and import 1 in row 4.
  EXPECT_TRUE(rows[1].startsWith("     4  ")) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].endsWith("table " + table + " (" + tableSize + " bytes)")) << rows[1].toStdString();
  EXPECT_TRUE(rows[4].startsWith("     1  ")) << rows[4].toStdString();
  EXPECT_TRUE(rows[4].endsWith("image " + kFixture + " (896 bytes)")) << rows[4].toStdString();
  // Each column starts where the header's does.
  for (qsizetype i = 1; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].indexOf(QStringLiteral("  20")), rows[0].indexOf("  WHEN")) << rows[i].toStdString();
}

TEST_F(LibraryCli, ADownloadNamesTheInstrumentItCameFrom) {
  ASSERT_EQ(run({"download", "--simulate=" + kFixture, lib(), "-o", "d.csv"}).code, 0);
  const Result r = run({"library", "list", lib()});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The newline in the expected text pins the source to the end of its row.
  EXPECT_TRUE(r.out.contains("instrument SIM0001 at sim:1\n")) << r.out.toStdString();
}

TEST_F(LibraryCli, TheDefaultLibraryIsInTheUsersDataFolderAndNoLibraryKeepsNone) {
  Result r = run({"download", "--simulate=" + kFixture, "--no-library", "-o", "d.csv"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // Even the counts line must be gone, since it begins with "library: ".
  EXPECT_FALSE(r.err.contains("library")) << r.err.toStdString();
  EXPECT_EQ(homeFiles(), QStringList());
  EXPECT_FALSE(QFile::exists(path("lib.sqlite")));

  // Without --library the program has to choose the place itself, under the XDG_DATA_HOME that
  // run() sets.
  r = run({"download", "--simulate=" + kFixture, "-o", "d.csv", "--force"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(dataHome() + "/Phylomet/library.sqlite")) << homeFiles().join(' ').toStdString();
  r = run({"library", "list"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // Two lines are the header and one import, so the earlier --no-library download left no entry.
  EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
}

TEST_F(LibraryCli, ABrokenLibraryNeitherStopsADownloadNorIsTouched) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  // 34 bytes repeated 200 times make 6800, well past SQLite's 100-byte file header, so the file
  // fails by its content and not for being too short.
  const QByteArray garbage = QByteArray("not a database, but a user's file\n").repeated(200);
  writeFile(path("garbage.sqlite"), garbage);
  const QByteArray golden = readAll(kData + "golden_open.csv");
  for (const char* name : {"folder", "garbage.sqlite"}) {
    SCOPED_TRACE(name);
    // The name is relative on purpose: the messages checked below must repeat it just as it was
    // given.
    const QString library = QStringLiteral("--library=") + name;
    Result r = run({"download", "--simulate=" + kFixture, library, "-o", "d.csv", "--force"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(path("d.csv")), golden);
    const QStringList libraryLines =
        r.err.split('\n').filter(QRegularExpression(QStringLiteral("^phylomet-cli: library: ")));
    // Exactly one line about the library, so one fault is not reported again at each later step.
    ASSERT_EQ(libraryLines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(libraryLines[0].startsWith(QStringLiteral("phylomet-cli: library: ") + name + ": "))
        << libraryLines[0].toStdString();

    // The library's own commands: the library's fault is the command's.
    for (const QStringList& args : {QStringList{"library", "list", library}, QStringList{"library", "check", library},
                                    QStringList{"library", "import", library, kFixture}}) {
      SCOPED_TRACE(args.join(' ').toStdString());
      r = run(args);
      EXPECT_EQ(r.code, 1);
      // Here the message goes straight from the program's name to the library's, without the
      // "library: " that a download puts between them.
      EXPECT_TRUE(r.err.startsWith(QStringLiteral("phylomet-cli: ") + name + ": ")) << r.err.toStdString();
      EXPECT_TRUE(r.out.isEmpty());
    }
  }
  // Compared after all the runs, so a single write by any of the commands would show, as would a
  // side file left in the folder.
  EXPECT_EQ(readAll(path("garbage.sqlite")), garbage);
  EXPECT_EQ(QDir(path("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Another program in the middle of a long write: the download waits its
// while, says so in one line, and writes its table.
TEST_F(LibraryCli, ALockedLibraryNeitherStopsADownloadNorLosesWhatItHeld) {
  ASSERT_EQ(run({"download", "--simulate=" + kFixture, lib(), "-o", "d.csv"}).code, 0);
  // Taken before the lock, as the state the library must still show afterwards.
  const QString listed = QString::fromUtf8(run({"library", "list", lib()}).out);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path("lib.sqlite")).constData(), &other), SQLITE_OK);
  // The exclusive transaction keeps the child from writing to the library for as long as it runs.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Result r = run({"download", "--simulate=" + kFixture, lib(), "-o", "e.csv"});
  // The lock must be released before the last listing, which would otherwise meet it too.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(readAll(path("e.csv")), readAll(kData + "golden_open.csv"));
  EXPECT_TRUE(
      r.err.contains(QStringLiteral("phylomet-cli: library: %1: in use by another program\n").arg(path("lib.sqlite"))))
      << r.err.toStdString();
  // An equal listing shows that the download which could not reach the library left no half-made
  // import in it.
  EXPECT_EQ(QString::fromUtf8(run({"library", "list", lib()}).out), listed);
}

TEST_F(LibraryCli, CheckAndBackupOfAGoodLibrary) {
  // Nothing there yet: said, and no library made by looking.
  Result r = run({"library", "check", lib()});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("lib.sqlite: no library there yet")) << r.err.toStdString();
  // SQLite creates a missing database file when it opens one by default, so a mere check could
  // easily have made one.
  EXPECT_FALSE(QFile::exists(path("lib.sqlite")));

  ASSERT_EQ(run({"download", "--simulate=" + kFixture, lib(), "-o", "d.csv"}).code, 0);
  r = run({"library", "check", lib()});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "ok\n");

  r = run({"library", "backup", lib(), "copy.sqlite"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const Result list = run({"library", "list", lib()});
  const Result copied = run({"library", "list", "--library=copy.sqlite"});
  EXPECT_EQ(copied.code, 0) << copied.err.toStdString();
  // Equal listings mean that import numbers, times and sources came over unchanged.
  EXPECT_EQ(copied.out, list.out);
  EXPECT_EQ(run({"library", "check", "--library=copy.sqlite"}).out, "ok\n");

  // Never over a file without --force, never over the library itself.
  r = run({"library", "backup", lib(), "d.csv"});
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(r.err.contains("d.csv exists; give --force")) << r.err.toStdString();
  // The three commands that follow name the library once by its full path and twice as plain
  // lib.sqlite, so the program has to compare files and not spellings.
  const QByteArray before = readAll(path("lib.sqlite"));
  for (const QStringList& args :
       {QStringList{"library", "backup", lib(), path("lib.sqlite"), "--force"},
        QStringList{"library", "records", lib(), "-o", "lib.sqlite", "--force"},
        QStringList{"download", "--simulate=" + kFixture, lib(), "-o", "lib.sqlite", "--force"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    r = run(args);
    // Code 1 and not 4: --force is given each time and must not override this refusal.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("name the same file")) << r.err.toStdString();
  }
  EXPECT_EQ(readAll(path("lib.sqlite")), before);
}

}  // namespace
