// The data package of a full memory: 131,072 open-path records, their light
// curves fitted (nrh), every table, dictionary and metadata file made, the
// memory image and the table's CSV copied in, written as a folder or a zip.
#include "analysis/fit_table.h"
#include "download/csv_export.h"
#include "download/results_table.h"
#include "full_buffer.h"
#include "package/package.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The table is filled once, before the loop. Each iteration then times the whole way from its data
// set to the written package, fits and CSV included, since the contents are built afresh inside
// the loop.
void packageFullMemory(benchmark::State& state, package::Form form) {
  bench::ensureApplication();
  const QByteArray memory = bench::fullMemory();
  download::ResultsTable table;
  table.fill(reinterpret_cast<const uint8_t*>(memory.constData()), size_t(memory.size()), download::PathMode::OpenPath);
  QTemporaryDir dir;
  size_t files = 0, curves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration writes to the same path, so the previous package is removed untimed. This
    // deletes the temporary folder itself too, which is why it is made again before writing.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    state.ResumeTiming();
    package::Contents c;
    c.prefix = QStringLiteral("full");
    c.clock = package::StandardClock(8 * 3600);
    c.programVersion = package::programVersion();
    c.open = table.dataSet();
    // The fits read the data set stored just above, so that has to be assigned first.
    c.fits = analysis::fitCurves(c.open, analysis::FitChoice{});
    QByteArray csv;
    // The sink appends each piece to the CSV and, through the comma operator, returns true every
    // time.
    download::writeCsv(table, [&csv](const char* d, qsizetype n) { return csv.append(d, n), true; });
    c.outputs.push_back({QStringLiteral("instrument_output"), QStringLiteral("bin"), QStringLiteral("image"), memory});
    c.outputs.push_back({QStringLiteral("instrument_output"), QStringLiteral("csv"), QStringLiteral("table"), csv});
    const std::vector<package::PackageFile> made = package::buildPackage(c);
    const QByteArray out =
        QFile::encodeName(dir.filePath(form == package::Form::Zip ? QStringLiteral("p.zip") : QStringLiteral("p")));
    const common::Failure f =
        form == package::Form::Zip ? package::writeZip(made, out) : package::writeFolder(made, out, false);
    // A failure converts to true, and its reason becomes the benchmark's error message.
    if (f) state.SkipWithError(f.reason().toStdString().c_str());
    files = made.size();
    curves = c.fits.size();
  }
  state.counters["files"] = double(files);
  state.counters["curves"] = double(curves);
  state.counters["records"] = double(table.recordCount());
}

void BM_PackageFullMemoryFolder(benchmark::State& state) { packageFullMemory(state, package::Form::Folder); }
void BM_PackageFullMemoryZip(benchmark::State& state) { packageFullMemory(state, package::Form::Zip); }
// Measured by wall clock, because time spent waiting on the disk would not show up in CPU time.
BENCHMARK(BM_PackageFullMemoryFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageFullMemoryZip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
