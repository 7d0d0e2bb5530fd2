// The measurement library: a full memory imported new and again, a query of
// a full memory's records with its table from a library of ten, and the
// bytes a record takes on disk.
#include "full_buffer.h"

#include "download/stored_record.h"
#include "library/library.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The full buffer with every record its own time (30 s apart from the year's
// start): 131,072 distinct records, one year's worth per memory.
QByteArray distinctMemory(int year) {
  QByteArray memory = bench::fullMemory();
  const QDateTime start(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
  for (int i = 0; i < bench::kFullRecords; ++i) {
    char* r = memory.data() + qsizetype(i) * 64;
    const QDateTime t = start.addSecs(qint64(i) * 30);
    r[download::rec::Year] = char(t.date().year() & 0xFF);
    r[download::rec::Year + 1] = char(t.date().year() >> 8);
    r[download::rec::Month] = char(t.date().month());
    r[download::rec::Day] = char(t.date().day());
    r[download::rec::Hour] = char(t.time().hour());
    r[download::rec::Minute] = char(t.time().minute());
    r[download::rec::Second] = char(t.time().second());
  }
  return memory;
}

library::ImportSource source() {
  library::ImportSource s;
  s.kind = library::SourceKind::Image;
  s.filePath = QStringLiteral("memory.bin");
  s.fileSize = qint64(bench::kFullRecords) * 64;
  return s;
}

void BM_LibraryImportFullNew(benchmark::State& state) {
  const QByteArray memory = distinctMemory(2024);
  double extraPerRecord = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    auto lib = library::Library::open(path).library;
    state.ResumeTiming();
    const library::ImportOutcome o = lib->importImage(source(), memory);
    state.PauseTiming();
    if (o.failure || o.newRecords != bench::kFullRecords) state.SkipWithError("import failed");
    lib.reset();  // checkpointed into the file
    // The bytes beyond the compressed image: the library's own per record.
    const qint64 packed = qCompress(memory, 1).size();
    extraPerRecord = double(QFileInfo(path).size() - packed) / bench::kFullRecords;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["image_MB"] = double(packed) / (1024.0 * 1024.0);
    state.ResumeTiming();
  }
  state.counters["bytes_per_record"] = extraPerRecord;
}
BENCHMARK(BM_LibraryImportFullNew)->Unit(benchmark::kMillisecond);

void BM_LibraryImportFullSeen(benchmark::State& state) {
  const QByteArray memory = distinctMemory(2024);
  QTemporaryDir dir;
  auto lib = library::Library::open(dir.filePath(QStringLiteral("library.sqlite"))).library;
  if (!lib || lib->importImage(source(), memory).failure) state.SkipWithError("first import failed");
  for (auto _ : state) {
    const library::ImportOutcome o = lib->importImage(source(), memory);
    if (o.failure || o.newRecords != 0) state.SkipWithError("import failed");
  }
}
BENCHMARK(BM_LibraryImportFullSeen)->Unit(benchmark::kMillisecond);

// Ten full memories of the years 2015 to 2024, made once per process.
library::Library& tenMemories() {
  static QTemporaryDir dir;
  static std::unique_ptr<library::Library> lib = [] {
    auto l = library::Library::open(dir.filePath(QStringLiteral("library.sqlite"))).library;
    for (int year = 2015; l && year < 2025; ++year) l->importImage(source(), distinctMemory(year));
    return l;
  }();
  return *lib;
}

void BM_LibraryFindYearWithTable(benchmark::State& state) {
  library::Library& lib = tenMemories();
  library::RecordFilter filter;
  filter.from = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
  filter.to = QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59), Qt::UTC);
  filter.mode = download::PathMode::OpenPath;
  for (auto _ : state) {
    const library::Found found = lib.find(filter, true);
    if (found.failure || found.entries.size() != size_t(bench::kFullRecords)) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(found.table.cells.rowCount());
  }
  state.counters["records"] = double(bench::kFullRecords);
}
BENCHMARK(BM_LibraryFindYearWithTable)->Unit(benchmark::kMillisecond);

}  // namespace
