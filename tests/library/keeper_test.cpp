// The keeper: imports on its own thread, told back in the order they were
// handed over; a library that cannot be opened is told for each job; a keeper
// destroyed with jobs waiting leaves only whole imports behind.
#include "library/keeper.h"
#include "library_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

using library_test::numberedImage;

struct Told {
  library::ImportOutcome outcome;
  library::ImportSource source;
};

// Runs the event loop until every job was told back.
std::vector<Told> waitAll(library::Keeper& keeper) {
  std::vector<Told> told;
  // The lambda has no receiver object, so it runs on whichever thread emits the signal. Filling
  // told without a lock therefore depends on kept being emitted on the caller's thread. Jobs are
  // already handed over by now, so none may be told before events are processed below.
  QObject::connect(&keeper, &library::Keeper::kept,
                   [&told](const library::ImportOutcome& o, const library::ImportSource& s) {
                     told.push_back({o, s});
                   });
  QElapsedTimer t;
  t.start();
  // The time limit is for a keeper that never answers; the check after the loop then reports it.
  while (keeper.pending() > 0 && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(keeper.pending(), 0) << "the keeper never answered";
  return told;
}

TEST(Keeper, JobsAreToldBackInOrderOnTheCallersThread) {
  QTemporaryDir dir;
  library::Keeper keeper(dir.filePath(QStringLiteral("library.sqlite")));
  QThread* gui = QThread::currentThread();
  // Connected without a receiver, so the thread seen here is the one that emits the signal.
  QObject::connect(&keeper, &library::Keeper::kept, [gui] { EXPECT_EQ(QThread::currentThread(), gui); });
  auto table = std::make_shared<download::CsvData>();
  // Three rows with different numbers, starting at 0, 100 and 200, so that each counts as a new
  // record.
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < download::kGridColumns; ++c) table->cells.append(QByteArray::number(i * 100 + c));
  // The new record counts depend on the order. The first image holds records 0 to 9 and the second
  // 5 to 14, so the second brings only 5 new ones, and the first image repeated at the end brings
  // none.
  keeper.keepImage(library_test::imageSource(QStringLiteral("/a.bin")), numberedImage(0, 10));
  keeper.keepImage(library_test::imageSource(QStringLiteral("/b.bin")), numberedImage(5, 10));
  keeper.keepTable({library::SourceKind::Table, {}, {}, QStringLiteral("/c.csv"), 99}, table);
  keeper.keepImage(library_test::imageSource(QStringLiteral("/a.bin")), numberedImage(0, 10));
  // No events have been processed yet, so all four still count as pending, however far the
  // keeper's thread has got.
  EXPECT_EQ(keeper.pending(), 4);
  const std::vector<Told> told = waitAll(keeper);
  ASSERT_EQ(told.size(), 4u);
  const struct {
    const char* file;
    qint64 records, fresh;
  } expected[] = {{"/a.bin", 10, 10}, {"/b.bin", 10, 5}, {"/c.csv", 3, 3}, {"/a.bin", 10, 0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(told[i].outcome.failure) << told[i].outcome.failure.reason().toStdString();
    EXPECT_EQ(told[i].source.filePath, QLatin1String(expected[i].file));
    EXPECT_EQ(told[i].outcome.records, expected[i].records);
    EXPECT_EQ(told[i].outcome.newRecords, expected[i].fresh);
    if (i > 0) {
      // Holds for the repeated image too: an import without new records still gets its own, higher
      // id.
      EXPECT_GT(told[i].outcome.importId, told[i - 1].outcome.importId);
    }
  }
}

TEST(Keeper, ALibraryThatCannotBeOpenedIsToldForEachJobAndLeftAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.sqlite"));
  // 28 bytes repeated 200 times make 5,600, well over SQLite's 100-byte header, so the file is
  // refused for its content and not for being short.
  const QByteArray garbage = QByteArray("field notes, not a database\n").repeated(200);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(garbage);
  }
  // Nothing is reported at this point; the failure arrives with each job's outcome.
  library::Keeper keeper(path);
  keeper.keepImage(library_test::imageSource(), numberedImage(0, 4));
  keeper.keepImage(library_test::imageSource(), numberedImage(0, 4));
  const std::vector<Told> told = waitAll(keeper);
  ASSERT_EQ(told.size(), 2u);
  for (const Told& t : told) {
    EXPECT_EQ(t.outcome.failure.fault, common::Fault::NotLibrary) << t.outcome.failure.reason().toStdString();
    EXPECT_EQ(t.outcome.importId, 0);
  }
  EXPECT_EQ(library_test::fileBytes(path), garbage);
}

TEST(Keeper, GoneWithJobsWaitingItLeavesOnlyWholeImports) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("library.sqlite"));
  // 20,000 records of 64 bytes, 1,280,000 bytes in all, so that an import takes long enough for
  // the keeper to go while others wait.
  const QByteArray big = numberedImage(0, 20000);
  {
    library::Keeper keeper(path);
    for (int i = 0; i < 8; ++i) keeper.keepImage(library_test::imageSource(), big);
    // Gone once the first is told, while the second runs.
    QElapsedTimer t;
    t.start();
    // Leaves as soon as one job is told, and the end of the block then destroys the keeper with
    // the rest still pending.
    while (keeper.pending() == 8 && t.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_LT(keeper.pending(), 8);
  }
  const auto library = library_test::openLibrary(path);
  ASSERT_TRUE(library);
  const std::vector<library::ImportInfo> imports = library->imports();
  // The exact number depends on timing. The first import was told, so it must be there.
  EXPECT_GE(imports.size(), 1u);
  EXPECT_LT(imports.size(), 8u) << "the jobs not begun are dropped";
  // The image is the same each time, so later imports bring no new records; records still counts
  // all 20,000 for each.
  for (const library::ImportInfo& i : imports) EXPECT_EQ(i.records, 20000);
}

}  // namespace
