// The measurement library: records kept once across imports, exact bytes
// back, tables made from it that save as the download did, table rows known
// by their text, the filters, and files that are no library left untouched.
#include "common/gb_text.h"
#include "download/csv_export.h"
#include "download/download.h"
#include "download/results_table.h"
#include "library_fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace library;
using namespace library_test;
using download::PathMode;
using testing_support::RecordBytes;

namespace {

class LibraryTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }
};

TEST_F(LibraryTest, RecordsAreKeptOnceAndImagesComeBackExactly) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const QByteArray a = numberedImage(0, 100);
  const ImportOutcome first = lib->importImage(imageSource(), a);
  ASSERT_FALSE(first.failure) << first.failure.reason().toStdString();
  EXPECT_EQ(first.records, 100);
  EXPECT_EQ(first.newRecords, 100);

  const ImportOutcome again = lib->importImage(imageSource(), a);
  ASSERT_FALSE(again.failure);
  EXPECT_EQ(again.records, 100);
  EXPECT_EQ(again.newRecords, 0);

  // Half of b's records are a's second half.
  const QByteArray b = numberedImage(50, 100);
  const ImportOutcome half = lib->importImage(imageSource(), b);
  ASSERT_FALSE(half.failure);
  EXPECT_EQ(half.newRecords, 50);

  const std::vector<ImportInfo> imports = lib->imports();
  ASSERT_EQ(imports.size(), 3u);
  EXPECT_EQ(imports[0].id, half.importId);
  EXPECT_EQ(imports[2].id, first.importId);
  EXPECT_EQ(imports[1].records, 100);
  EXPECT_EQ(imports[1].newRecords, 0);
  EXPECT_EQ(imports[0].newRecords, 50);
  EXPECT_TRUE(imports[0].hasRaw);
  EXPECT_EQ(lib->raw(first.importId), a);
  EXPECT_EQ(lib->raw(half.importId), b);

  EXPECT_EQ(lib->find({}).entries.size(), 150u);
  RecordFilter newOnes;
  newOnes.importId = half.importId;
  newOnes.newInImport = true;
  const Found found = lib->find(newOnes);
  ASSERT_EQ(found.entries.size(), 50u);
  EXPECT_EQ(found.entries.front().values.fileNumber, 100);
  EXPECT_EQ(found.entries.back().values.fileNumber, 149);

  // A record is known by its bytes, wherever it lies.
  EXPECT_EQ(lib->idOfRecord(QByteArrayView(b).sliced(0, 64)), lib->find({}).entries[50].id);
  EXPECT_EQ(lib->idOfRecord(numberedImage(500, 1)), 0);

  // Another process sees the same.
  lib.reset();
  auto reopened = openLibrary(path());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->imports().size(), 3u);
  EXPECT_EQ(reopened->raw(half.importId), b);
  EXPECT_FALSE(reopened->check());
}

// The table made from the library saves the bytes a save of the download
// itself writes, for either mode; its typed rows are the download's.
TEST_F(LibraryTest, TableFromTheLibrarySavesAsTheDownload) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const QByteArray memory = sim::sampleMemory();
  // Records of the sample seen first in another image must not move.
  ASSERT_FALSE(lib->importImage(imageSource(), numberedImage(0, 10)).failure);
  const ImportOutcome imported = lib->importImage(imageSource(), memory);
  ASSERT_FALSE(imported.failure);
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    SCOPED_TRACE(int(mode));
    download::ResultsTable original;
    original.fill(reinterpret_cast<const uint8_t*>(memory.constData()), size_t(memory.size()), mode);
    ASSERT_GT(original.recordCount(), 3u);

    RecordFilter filter;
    filter.mode = mode;
    filter.importId = imported.importId;
    Found found = lib->find(filter, true);
    ASSERT_FALSE(found.failure) << found.failure.reason().toStdString();
    ASSERT_EQ(found.entries.size(), original.recordCount());
    const download::DataSet want = original.dataSet();
    ASSERT_EQ(found.table.rows.size(), want.rows.size());
    for (size_t i = 0; i < want.rows.size(); ++i) {
      const download::Measurement& w = want.rows[i];
      const download::Measurement& g = found.table.rows[i];
      EXPECT_EQ(g.name, w.name);
      EXPECT_EQ(g.fileNumber, w.fileNumber);
      EXPECT_EQ(g.time, w.time);
      EXPECT_EQ(g.mode, w.mode);
      for (size_t q = 0; q < download::kQuantityCount; ++q)
        EXPECT_TRUE(g.values[q] == w.values[q] || (std::isnan(g.values[q]) && std::isnan(w.values[q])))
            << "row " << i << " quantity " << download::quantitySymbol(download::Quantity(q)) << ": " << g.values[q]
            << " for " << w.values[q];
    }
    download::ResultsTable shown;
    shown.showCsv(std::move(found.table));
    EXPECT_EQ(download::csvBytes(shown), download::csvBytes(original));
  }
}

QByteArray sqliteFile(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  return fileBytes(path);
}

// Files that are no library of this program: refused with the fault that
// says why, and left as they were, with nothing made beside them.
TEST_F(LibraryTest, FilesThatAreNoLibraryAreRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    common::Fault fault;
    int err = 0;
    qint64 limit = 0;
  };
  const QByteArray library = [&] {
    const QString p = dir.filePath(QStringLiteral("made.sqlite"));
    auto lib = openLibrary(p);
    EXPECT_FALSE(lib->importImage(imageSource(), numberedImage(0, 2000)).failure);
    lib.reset();
    return fileBytes(p);
  }();
  const std::vector<Case> cases = {
      {"directory", [](const QString& p) { QDir().mkpath(p); }, common::Fault::Open, EISDIR},
      {"fifo", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
       common::Fault::NotRegular},
      {"text",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(5000, 'x'));
       },
       common::Fault::NotLibrary},
      {"another program's", [](const QString& p) { sqliteFile(p, "CREATE TABLE t (x); INSERT INTO t VALUES (1)"); },
       common::Fault::NotLibrary},
      {"another program's, marked",
       [](const QString& p) { sqliteFile(p, "PRAGMA application_id = 7; CREATE TABLE t (x)"); },
       common::Fault::NotLibrary},
      {"newer",
       [&](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(library);
         f.close();
         sqliteFile(p, "PRAGMA user_version = 2");
       },
       common::Fault::NewerLibrary, 0, 2},
      {"truncated",
       [&](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(library.left(library.size() - 3 * 4096));
       },
       common::Fault::Corrupt},
      {"short",
       [&](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(library.left(60));
       },
       common::Fault::NotLibrary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = dir.filePath(QString::fromLatin1(c.name));
    QDir().mkpath(folder);
    const QString p = folder + QStringLiteral("/library.sqlite");
    c.make(p);
    const QByteArray before = fileBytes(p);
    const QStringList filesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Library::Opened o = Library::open(p);
    EXPECT_FALSE(o.library);
    EXPECT_EQ(o.failure.fault, c.fault) << o.failure.reason().toStdString();
    if (c.err) {
      EXPECT_EQ(o.failure.err, c.err);
    }
    if (c.limit) {
      EXPECT_EQ(o.failure.limit, c.limit);
    }
    EXPECT_EQ(fileBytes(p), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
  }
}

TEST_F(LibraryTest, MissingFileAndFolderAndAnEmptyFileBecomeLibraries) {
  const QString deep = dir.filePath(QStringLiteral("a/b/library.sqlite"));
  ASSERT_TRUE(openLibrary(deep));
  EXPECT_TRUE(QFileInfo(deep).isFile());
  const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
  {
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto lib = openLibrary(empty);
  ASSERT_TRUE(lib);
  EXPECT_FALSE(lib->importImage(imageSource(), numberedImage(0, 3)).failure);
  // Made once, opened again as a library.
  lib.reset();
  EXPECT_TRUE(openLibrary(deep));
  EXPECT_EQ(openLibrary(empty)->imports().size(), 1u);
}

// Unreadable and read-only files are refused with the system's reason. Root
// reads every file: the check runs as nobody in a child then.
// A checkpoint cut short (a full disk): the file's first page already says
// it has the pages that are only in the WAL. That is no truncated file.
TEST_F(LibraryTest, FileWhosePagesAreStillInItsWalOpens) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  ASSERT_FALSE(lib->importImage(imageSource(), numberedImage(0, 100)).failure);
  lib.reset();  // checkpointed
  lib = openLibrary(path());
  const QByteArray second = numberedImage(1000, 2000);
  ASSERT_FALSE(lib->importImage(imageSource(), second).failure);
  // The state as a crash leaves it, copied while the WAL is in use.
  const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
  QByteArray file = fileBytes(path());
  const QByteArray wal = fileBytes(path() + QStringLiteral("-wal"));
  lib.reset();
  const int pageSize = (uchar(file[16]) << 8) | uchar(file[17]);
  ASSERT_GE(pageSize, 512);
  // The WAL's last frame of page 1 (a frame: 24-byte header, then the page) written over the file's.
  qsizetype lastPageOne = -1;
  for (qsizetype at = 32; at + 24 + pageSize <= wal.size(); at += 24 + pageSize)
    if (qFromBigEndian<quint32>(wal.constData() + at) == 1) lastPageOne = at + 24;
  ASSERT_GE(lastPageOne, 0);
  file.replace(0, pageSize, wal.mid(lastPageOne, pageSize));
  ASSERT_GT(qint64(qFromBigEndian<quint32>(file.constData() + 28)) * pageSize, file.size());
  for (const auto& [name, bytes] : {std::pair{copy, file}, std::pair{copy + QStringLiteral("-wal"), wal}}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  auto opened = openLibrary(copy);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->check());
  ASSERT_EQ(opened->imports().size(), 2u);
  EXPECT_EQ(opened->raw(opened->imports()[0].id), second);
}

TEST_F(LibraryTest, UnreadableAndReadOnlyFilesAreRefused) {
  {
    auto lib = openLibrary(path());
    ASSERT_TRUE(lib);
  }
  const QByteArray native = QFile::encodeName(path());
  ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
  for (const mode_t mode : {mode_t(0000), mode_t(0444)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(native.constData(), mode), 0);
    const QByteArray before = fileBytes(path());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      const Library::Opened o = Library::open(path());
      const int answer[2] = {int(o.failure.fault), o.failure.err};
      if (write(fds[1], answer, sizeof answer) != sizeof answer) _exit(3);
      _exit(0);
    }
    close(fds[1]);
    int answer[2] = {-1, -1};
    const ssize_t n = read(fds[0], answer, sizeof answer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(n, ssize_t(sizeof answer));
    EXPECT_EQ(common::Fault(answer[0]), common::Fault::Open);
    EXPECT_EQ(answer[1], EACCES);
    chmod(native.constData(), 0600);
    EXPECT_EQ(fileBytes(path()), before);
  }
}

download::CsvData tableOf(const QByteArray& memory, PathMode mode, download::CsvEncoding encoding) {
  download::ResultsTable t;
  t.fill(reinterpret_cast<const uint8_t*>(memory.constData()), size_t(memory.size()), mode);
  return download::readCsv(download::csvBytes(t, encoding));
}

ImportSource tableSource() {
  ImportSource s;
  s.kind = SourceKind::Table;
  s.filePath = QStringLiteral("/tmp/table.csv");
  return s;
}

// A table row is known by the text it shows: the same table again, or in
// UTF-8, brings nothing new. Remarks and left-out marks stay with the row.
TEST_F(LibraryTest, TableRowsAreKnownByTheirText) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const QByteArray memory = sim::sampleMemory();
  const download::CsvData gb = tableOf(memory, PathMode::ClosedPath, download::CsvEncoding::Gb2312);
  const download::CsvData utf8 = tableOf(memory, PathMode::ClosedPath, download::CsvEncoding::Utf8);
  ASSERT_TRUE(gb.ok());
  ASSERT_EQ(utf8.encoding, download::CsvEncoding::Utf8);
  const size_t rows = gb.cells.rowCount();
  ASSERT_GT(rows, 3u);

  const ImportOutcome first = lib->importTable(tableSource(), gb);
  ASSERT_FALSE(first.failure) << first.failure.reason().toStdString();
  EXPECT_EQ(first.newRecords, qint64(rows));
  const ImportOutcome again = lib->importTable(tableSource(), gb);
  EXPECT_EQ(again.records, qint64(rows));
  EXPECT_EQ(again.newRecords, 0);
  const ImportOutcome inUtf8 = lib->importTable(tableSource(), utf8);
  EXPECT_EQ(inUtf8.newRecords, 0);
  // The other mode's table of the same cells would be other rows: the open
  // table has other rows anyway.
  EXPECT_EQ(
      lib->importTable(tableSource(), tableOf(memory, PathMode::OpenPath, download::CsvEncoding::Gb2312)).newRecords,
      qint64(tableOf(memory, PathMode::OpenPath, download::CsvEncoding::Gb2312).cells.rowCount()));
  EXPECT_FALSE(lib->imports()[0].hasRaw);
  EXPECT_TRUE(lib->raw(first.importId).isEmpty());

  RecordFilter filter;
  filter.mode = PathMode::ClosedPath;
  Found found = lib->find(filter, true);
  ASSERT_EQ(found.entries.size(), rows);
  EXPECT_EQ(found.entries[0].origin, Origin::TableRow);

  QStringList cells;
  for (int c = 0; c < download::kGridColumns; ++c) cells << common::fromGb(gb.cells.cell(2, c).toByteArray());
  const qint64 id = lib->idOfTableRow(PathMode::ClosedPath, cells);
  EXPECT_EQ(id, found.entries[2].id);
  EXPECT_EQ(lib->idOfTableRow(PathMode::OpenPath, cells), 0);
  cells[5] += QStringLiteral("1");
  EXPECT_EQ(lib->idOfTableRow(PathMode::ClosedPath, cells), 0);

  EXPECT_FALSE(lib->setRemark(id, QStringLiteral("叶片有损伤, \"见照片\"")));
  EXPECT_FALSE(lib->setLeftOut(id, true));
  EXPECT_TRUE(lib->setRemark(id + 100000, QStringLiteral("x")));
  found = lib->find(filter, true);
  EXPECT_EQ(found.entries[2].remark, QStringLiteral("叶片有损伤, \"见照片\""));
  EXPECT_TRUE(found.entries[2].leftOut);
  EXPECT_FALSE(found.entries[1].leftOut);
  EXPECT_TRUE(found.entries[1].remark.isEmpty());
  EXPECT_TRUE(found.entries[3].remark.isEmpty());
  EXPECT_FALSE(found.entries[3].leftOut);

  // The table made from the rows saves as the file did.
  download::ResultsTable original;
  original.showCsv(tableOf(memory, PathMode::ClosedPath, download::CsvEncoding::Gb2312));
  download::ResultsTable shown;
  shown.showCsv(std::move(found.table));
  EXPECT_EQ(download::csvBytes(shown), download::csvBytes(original));
}

// Left-out marks come back with the hash a table's own row gives, for a
// record by its bytes and for a table row by its cells (Chinese text too),
// and go when the mark is taken off.
TEST_F(LibraryTest, LeftOutMarksCarryTheHashesOfTheRowsShown) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const QByteArray image = numberedImage(0, 40);
  ASSERT_FALSE(lib->importImage(imageSource(), image).failure);
  QByteArray named;
  named += RecordBytes(download::FlagClosedPath, common::toGb(QStringLiteral("杨树叶")), 8).when(2024, 5, 2, 9, 0, 0);
  named += RecordBytes(download::FlagClosedPath, "Leaf", 9).when(2024, 5, 2, 9, 1, 0);
  const download::CsvData table = tableOf(named, PathMode::ClosedPath, download::CsvEncoding::Gb2312);
  ASSERT_EQ(table.cells.rowCount(), 2u);
  ASSERT_FALSE(lib->importTable(tableSource(), table).failure);
  EXPECT_TRUE(lib->leftOutMarks().empty());

  const QByteArrayView record = QByteArrayView(image).sliced(17 * 64, 64);
  const qint64 recordId = lib->idOfRecord(record);
  QStringList cells;
  for (int c = 0; c < download::kGridColumns; ++c) cells << common::fromGb(table.cells.cell(0, c).toByteArray());
  ASSERT_TRUE(cells[0].startsWith(QStringLiteral("杨树叶"))) << cells[0].toStdString();
  const qint64 rowId = lib->idOfTableRow(PathMode::ClosedPath, cells);
  ASSERT_GT(recordId, 0);
  ASSERT_GT(rowId, 0);
  ASSERT_FALSE(lib->setLeftOut(recordId, true));
  ASSERT_FALSE(lib->setLeftOut(rowId, true));

  common::Failure failure(common::Fault::Database, 0, {});
  std::vector<Library::LeftOutMark> marks = lib->leftOutMarks(&failure);
  EXPECT_FALSE(failure);
  ASSERT_EQ(marks.size(), 2u);
  std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(marks[0].id, recordId);
  EXPECT_EQ(marks[0].origin, Origin::Record);
  EXPECT_EQ(marks[0].hash, Library::recordHash(record));
  EXPECT_EQ(marks[1].id, rowId);
  EXPECT_EQ(marks[1].origin, Origin::TableRow);
  EXPECT_EQ(marks[1].hash, Library::tableRowHash(PathMode::ClosedPath, cells));
  // The hash tells the mode and every cell.
  EXPECT_NE(marks[1].hash, Library::tableRowHash(PathMode::OpenPath, cells));
  QStringList other = cells;
  other[0] = QStringLiteral("杨树叶0009");
  EXPECT_NE(marks[1].hash, Library::tableRowHash(PathMode::ClosedPath, other));
  EXPECT_NE(marks[0].hash, Library::recordHash(QByteArrayView(image).sliced(18 * 64, 64)));

  // A table the window shows or the CLI reads finds its rows marked: the
  // image's records by their bytes, the file's rows by their text.
  std::vector<uint8_t> buffer(download::kDownloadBufferSize, 0);
  std::copy(image.begin(), image.end(), buffer.begin());
  download::ResultsTable records;
  records.fill(buffer.data(), buffer.size(), PathMode::OpenPath);
  std::vector<bool> expected(40, false);
  expected[17] = true;
  EXPECT_EQ(lib->leftOutOf(records), expected);
  download::ResultsTable rows;
  rows.showCsv(table);
  EXPECT_EQ(lib->leftOutOf(rows), (std::vector<bool>{true, false}));

  ASSERT_FALSE(lib->setLeftOut(recordId, false));
  marks = lib->leftOutMarks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].id, rowId);
  ASSERT_FALSE(lib->setLeftOut(rowId, false));
  EXPECT_TRUE(lib->leftOutMarks().empty());
}

// A library made before the left-out index gets it when opened, and its
// marks are found as before.
TEST_F(LibraryTest, OlderLibraryGetsTheLeftOutIndex) {
  const QByteArray image = numberedImage(0, 10);
  {
    auto lib = openLibrary(path());
    ASSERT_TRUE(lib);
    ASSERT_FALSE(lib->importImage(imageSource(), image).failure);
    ASSERT_FALSE(lib->setLeftOut(lib->idOfRecord(QByteArrayView(image).sliced(64, 64)), true));
  }
  const auto indexes = [&] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'records_left_out'", -1, &s, nullptr);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  };
  ASSERT_EQ(indexes(), 1);
  sqliteFile(path(), "DROP INDEX records_left_out");
  ASSERT_EQ(indexes(), 0);
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  EXPECT_EQ(indexes(), 1);
  const std::vector<Library::LeftOutMark> marks = lib->leftOutMarks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].hash, Library::recordHash(QByteArrayView(image).sliced(64, 64)));
  EXPECT_FALSE(lib->check());
}

QByteArray timedRecord(const QByteArray& name, uint16_t number, uint8_t flags, int day, int hour, int second) {
  return RecordBytes(flags, name, number).when(2024, 5, uint8_t(day), uint8_t(hour), 0, uint8_t(second));
}

// The filters: date range edges, a part of the name in any case, the mode
// (a record of both flags in both, an excluded one in neither), an import's
// records and the ones it brought.
TEST_F(LibraryTest, FiltersPickTheRightRecords) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const uint8_t open = download::FlagOpenPath, closed = download::FlagClosedPath;
  const QByteArray poplar = common::toGb(QStringLiteral("杨树Ab"));
  QByteArray first;
  first += timedRecord("Leaf", 1, open, 1, 10, 0);
  first += timedRecord("Leaf", 2, open, 1, 10, 59);
  first += timedRecord("LEAFY", 3, closed, 1, 11, 0);
  first += timedRecord(poplar, 4, open | closed, 2, 9, 0);
  first += timedRecord("Stem", 5, closed | download::FlagExcluded, 2, 9, 1);
  first += testing_support::skipBlock(download::SkipMarkA5);
  first += timedRecord("Stem", 6, open, 3, 0, 0);
  const ImportOutcome a = lib->importImage(imageSource(), first);
  ASSERT_EQ(a.records, 6);
  QByteArray second = first.left(128);
  second += timedRecord("Leaf", 7, open, 4, 0, 0);
  second += first.left(64);
  const ImportOutcome b = lib->importImage(imageSource(), second);
  ASSERT_EQ(b.newRecords, 1);

  const auto numbers = [&](const RecordFilter& f) {
    std::vector<int> out;
    const Found found = lib->find(f);
    EXPECT_FALSE(found.failure) << found.failure.reason().toStdString();
    for (const RecordEntry& e : found.entries) out.push_back(e.values.fileNumber);
    return out;
  };
  using V = std::vector<int>;
  EXPECT_EQ(numbers({}), (V{1, 2, 3, 4, 5, 6, 7}));
  RecordFilter f;
  f.from = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 59), Qt::UTC);
  f.to = QDateTime(QDate(2024, 5, 2), QTime(9, 0, 0), Qt::UTC);
  EXPECT_EQ(numbers(f), (V{2, 3, 4}));
  f.from = {};
  EXPECT_EQ(numbers(f), (V{1, 2, 3, 4}));
  f = {};
  f.name = QStringLiteral("leaf");
  EXPECT_EQ(numbers(f), (V{1, 2, 3, 7}));
  f.name = QStringLiteral("树aB");
  EXPECT_EQ(numbers(f), (V{4}));
  f.name = QStringLiteral("none");
  EXPECT_TRUE(numbers(f).empty());
  f = {};
  f.mode = PathMode::ClosedPath;
  EXPECT_EQ(numbers(f), (V{3, 4}));
  f.mode = PathMode::OpenPath;
  EXPECT_EQ(numbers(f), (V{1, 2, 4, 6, 7}));
  // An import's records in its order, a record held twice listed twice.
  f = {};
  f.importId = b.importId;
  EXPECT_EQ(numbers(f), (V{1, 2, 7, 1}));
  f.newInImport = true;
  EXPECT_EQ(numbers(f), (V{7}));
  f.importId = a.importId;
  EXPECT_EQ(numbers(f), (V{1, 2, 3, 4, 5, 6}));

  // A record of both tables is shown with each table's values.
  f = {};
  f.name = QStringLiteral("杨树");
  f.mode = PathMode::ClosedPath;
  const Found closedOne = lib->find(f, true);
  ASSERT_EQ(closedOne.entries.size(), 1u);
  EXPECT_EQ(closedOne.entries[0].values.mode, PathMode::ClosedPath);
  EXPECT_TRUE(std::isnan(closedOne.entries[0].values.value(download::Quantity::Gs)));
  EXPECT_FALSE(std::isnan(closedOne.entries[0].values.value(download::Quantity::DeltaT)));
  f.mode = PathMode::OpenPath;
  const Found openOne = lib->find(f, true);
  ASSERT_EQ(openOne.entries.size(), 1u);
  EXPECT_TRUE(std::isnan(openOne.entries[0].values.value(download::Quantity::DeltaT)));
  EXPECT_FALSE(std::isnan(openOne.entries[0].values.value(download::Quantity::Gs)));
  EXPECT_EQ(openOne.entries[0].values.name, poplar);

  // Every value as the table shows it, also those no scaled integer holds
  // (these records' singles are huge).
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    f = {};
    f.importId = a.importId;
    f.mode = mode;
    const Found found = lib->find(f, true);
    size_t i = 0;
    download::WalkStoredRecords(
        reinterpret_cast<const uint8_t*>(first.constData()), size_t(first.size()), mode,
        [&](const download::StoredRecord& r) {
          ASSERT_LT(i, found.entries.size());
          const download::Measurement want = download::measurementOf(r, mode);
          const download::Measurement& got = found.entries[i++].values;
          for (size_t q = 0; q < download::kQuantityCount; ++q)
            EXPECT_TRUE(got.values[q] == want.values[q] || (std::isnan(got.values[q]) && std::isnan(want.values[q])))
                << download::quantitySymbol(download::Quantity(q)) << ": " << got.values[q] << " for "
                << want.values[q];
        });
    EXPECT_EQ(i, found.entries.size());
  }
}

// Another program holding the write lock longer than the wait: Locked, and
// nothing stored; once it lets go, the import goes through.
TEST_F(LibraryTest, ImportWaitsForAnotherWriterThenSaysLocked) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  QElapsedTimer waited;
  waited.start();
  const ImportOutcome held = lib->importImage(imageSource(), numberedImage(0, 10));
  EXPECT_EQ(held.failure.fault, common::Fault::Locked) << held.failure.reason().toStdString();
  EXPECT_GE(waited.elapsed(), Library::kBusyWaitMs - 500);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(lib->imports().empty());
  EXPECT_FALSE(lib->importImage(imageSource(), numberedImage(0, 10)).failure);
}

TEST_F(LibraryTest, BackupIsAWholeLibrary) {
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const QByteArray image = numberedImage(0, 300);
  ASSERT_FALSE(lib->importImage(imageSource(), image).failure);
  const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
  EXPECT_FALSE(lib->backup(copy));
  auto restored = openLibrary(copy);
  ASSERT_TRUE(restored);
  EXPECT_FALSE(restored->check());
  ASSERT_EQ(restored->imports().size(), 1u);
  EXPECT_EQ(restored->raw(restored->imports()[0].id), image);
  const QStringList left = QDir(dir.path()).entryList({QStringLiteral("copy.sqlite.*")});
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
  // Into a folder that is not there: a failure, nothing made.
  EXPECT_EQ(lib->backup(dir.filePath(QStringLiteral("no/copy.sqlite"))).fault, common::Fault::Open);
}

TEST_F(LibraryTest, CheckFindsDamage) {
  {
    auto lib = openLibrary(path());
    ASSERT_TRUE(lib);
    ASSERT_FALSE(lib->importImage(imageSource(), numberedImage(0, 3000)).failure);
    EXPECT_FALSE(lib->check());
  }
  // Bytes of a page in the middle overwritten.
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(f.size() / 2 + 100));
  f.write(QByteArray(3000, '\x7f'));
  f.close();
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  const common::Failure damage = lib->check();
  EXPECT_EQ(damage.fault, common::Fault::Corrupt);
  EXPECT_FALSE(damage.detail.isEmpty());
}

}  // namespace
