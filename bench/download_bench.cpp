// Benchmarks of the download side: the table fill of a full buffer, the CSV
// of that table, one report on its way into the buffer, and a whole
// simulated download from the click to the table shown, without and with the
// library keeping it.
#include "app/Unit1.h"
#include "app/library_keeping.h"
#include "app/main_window.h"
#include "common/number_format.h"
#include "download/csv_export.h"
#include "download/download.h"
#include "download/results_table.h"
#include "full_buffer.h"
#include "library/keeper.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using download::kDownloadBufferSize;

// The download buffer as a full-memory download leaves it.
const std::vector<uint8_t>& fullBuffer() {
  bench::ensureApplication();
  static const std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(kDownloadBufferSize, 0);
    const QByteArray m = bench::fullMemory();
    std::memcpy(v.data(), m.constData(), size_t(m.size()));
    return v;
  }();
  return b;
}

// Walk and fill of the open-path table over a full buffer into a new table.
// peak_MB is the growth of the resident set during the fill, over the buffer
// already resident: the memory the table takes for its copies.
// WalkAndFill refills a table that already has room (what every fill but the
// first does); WalkAndFillNewTable fills a new table each time, which
// faults its pages in.
void walkAndFill(benchmark::State& state, bool newTable) {
  const auto& b = fullBuffer();
  double peakMb = 0;
  auto table = std::make_unique<download::ResultsTable>();
  table->fill(b.data(), b.size(), download::PathMode::OpenPath);
  for (auto _ : state) {
    state.PauseTiming();
    if (newTable) table = std::make_unique<download::ResultsTable>();
    bench::resetPeakRss();
    const long long before = bench::currentRss();
    state.ResumeTiming();
    table->fill(b.data(), b.size(), download::PathMode::OpenPath);
    benchmark::DoNotOptimize(table->gridRowCount());
    state.PauseTiming();
    peakMb = std::max(peakMb, double(bench::peakRss() - before) / (1024.0 * 1024.0));
    if (table->gridRowCount() != bench::kFullRecords + 2) state.SkipWithError("wrong row count");
    state.ResumeTiming();
  }
  state.counters["records"] = double(bench::kFullRecords);
  state.counters["peak_MB"] = peakMb;
}

void BM_WalkAndFill(benchmark::State& state) { walkAndFill(state, false); }
void BM_WalkAndFillNewTable(benchmark::State& state) { walkAndFill(state, true); }
BENCHMARK(BM_WalkAndFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAndFillNewTable)->Unit(benchmark::kMillisecond);

const download::ResultsTable& fullTable() {
  static download::ResultsTable* t = [] {
    auto* table = new download::ResultsTable;
    table->fill(fullBuffer().data(), fullBuffer().size(), download::PathMode::OpenPath);
    return table;
  }();
  return *t;
}

// The CSV bytes of the full open-path table.
void BM_CsvBytes(benchmark::State& state) {
  const auto& table = fullTable();
  qsizetype size = 0;
  for (auto _ : state) {
    const QByteArray csv = download::csvBytes(table);
    size = csv.size();
    benchmark::DoNotOptimize(csv.constData());
  }
  state.counters["MB"] = double(size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CsvBytes)->Unit(benchmark::kMillisecond);

// The UTF-8 export for other tools (no blank columns, ISO times): its GB2312
// bytes decoded piece by piece behind a byte-order mark.
void BM_CsvBytesUtf8(benchmark::State& state) {
  const auto& table = fullTable();
  qsizetype size = 0;
  for (auto _ : state) {
    const QByteArray csv = download::csvBytes(table, download::CsvEncoding::Utf8);
    size = csv.size();
    benchmark::DoNotOptimize(csv.constData());
  }
  state.counters["MB"] = double(size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CsvBytesUtf8)->Unit(benchmark::kMillisecond);

// The full table's CSV read back (GB2312 or UTF-8) and shown in a table.
void readCsv(benchmark::State& state, download::CsvEncoding encoding) {
  const QByteArray csv = download::csvBytes(fullTable(), encoding);
  download::ResultsTable table;
  for (auto _ : state) {
    download::CsvData d = download::readCsv(csv);
    if (!d.ok() || d.rows.size() != size_t(bench::kFullRecords)) state.SkipWithError("not read");
    table.showCsv(std::move(d));
  }
}
void BM_ReadCsv(benchmark::State& state) { readCsv(state, download::CsvEncoding::Gb2312); }
void BM_ReadCsvUtf8(benchmark::State& state) { readCsv(state, download::CsvEncoding::Utf8); }
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsvUtf8)->Unit(benchmark::kMillisecond);

// Hostile tables of 64 MB: the header, then one line of an "x" and nothing
// but commas (0), or lines of one cell each (1): one left-out line, or many.
void BM_ReadCsvHostile(benchmark::State& state) {
  const QByteArray gb = download::csvBytes(fullTable());
  const QByteArray header = gb.left(gb.indexOf("\r\n") + 2);
  const qsizetype size = qsizetype(64) << 20;
  const QByteArray csv = header + (state.range(0) == 0 ? "x" + QByteArray(size - header.size() - 1, ',')
                                                       : QByteArray("x\n").repeated((size - header.size()) / 2));
  for (auto _ : state) {
    download::CsvData d = download::readCsv(csv);
    if (d.ok() || d.badLineCount == 0) state.SkipWithError("read");
    benchmark::DoNotOptimize(d);
  }
  state.counters["MB"] = double(csv.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadCsvHostile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same written to a file through saveCsv (temporary file, then renamed).
void BM_SaveCsv(benchmark::State& state) {
  const auto& table = fullTable();
  const QString path = QDir::tempPath() + QStringLiteral("/phylomet_bench.csv");
  for (auto _ : state) {
    if (download::saveCsv(table, path)) state.SkipWithError("save failed");
  }
  QFile::remove(path);
}
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond);

// The window with the simulated instrument attached, connected.
struct Rig {
  bool app = (bench::ensureApplication(), true);  // before the window
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  TForm1 form{platform};
  Rig() {
    form.session().exitAction = [] {};
    platform.plugInstrument(&instrument);
    form.show();
    platform.processPending();
  }
};

// One report from the simulated platform's queue through the data event and
// the dispatch into the buffer, with the progress update the window makes
// once per batch. The time shown is per report.
void BM_ReportIntoBuffer(benchmark::State& state) {
  Rig rig;
  auto& dl = rig.form.session().download;
  auto& link = rig.form.session().link;
  const int batch = sim::SimPlatform::kDrainBatch;
  sim::Payload packet{};
  packet[0] = 0x5A;
  auto restart = [&] {
    link.setLinkState(ilink::StateReceiving);
    dl.ExpectedPackets = 0xFFFFFFF0;  // never a block request or a completion in between
    dl.PacketsReceived = 1;           // off the block boundary
    dl.DownloadLength = 64;
  };
  restart();
  rig.form.setProgressRange(0, 1 << 30);
  for (auto _ : state) {
    state.PauseTiming();
    if (size_t(dl.DownloadLength) + size_t(batch) * 64 + 64 > kDownloadBufferSize) restart();
    for (int i = 0; i < batch; ++i) rig.instrument.send(packet);
    state.ResumeTiming();
    rig.platform.deliverReports(batch);
    QCoreApplication::sendPostedEvents(&rig.form);  // the one progress update of the batch
  }
  state.counters["per_report"] =
      benchmark::Counter(double(batch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReportIntoBuffer)->Unit(benchmark::kMillisecond);

// A whole download of a full instrument memory (131,072 records, 131,088
// packets) in the offscreen window: from the click on BtnTrans to the table
// filled and painted.
void BM_FullDownload(benchmark::State& state) {
  Rig rig;
  rig.instrument.setMemory(bench::fullMemory());
  for (auto _ : state) {
    rig.form.BtnTrans->click();
    rig.platform.processPending();
    QCoreApplication::processEvents();  // progress, the view's layout and paint
    if (rig.form.table().gridRowCount() != bench::kFullRecords + 2) state.SkipWithError("table not filled");
  }
}
BENCHMARK(BM_FullDownload)->Unit(benchmark::kMillisecond);

// The same download in the program's main window keeping into a library in a
// temporary folder: the import runs on the keeper's thread, so the time from
// the click to the table shown must stay that of BM_FullDownload. import_ms
// is the import's own time, from the hand-over to the outcome told back
// (not timed); each iteration waits for it, so imports never pile up.
void BM_FullDownloadKept(benchmark::State& state) {
  bench::ensureApplication();
  QTemporaryDir dir;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{bench::fullMemory()};
  auto* form = new TForm1(platform);
  app::MainWindow window(form, dir.filePath(QStringLiteral("library.sqlite")));
  form->session().exitAction = [] {};
  platform.plugInstrument(&instrument);
  window.show();
  platform.processPending();
  library::Keeper* keeper = window.keeping().keeper();
  double importMs = 0;
  for (auto _ : state) {
    form->BtnTrans->click();
    platform.processPending();
    QCoreApplication::processEvents();
    if (form->table().gridRowCount() != bench::kFullRecords + 2) state.SkipWithError("table not filled");
    state.PauseTiming();
    QElapsedTimer kept;
    kept.start();
    while (keeper->pending() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    importMs += double(kept.nsecsElapsed()) / 1e6;
    state.ResumeTiming();
  }
  state.counters["import_ms"] = benchmark::Counter(importMs / double(state.iterations()));
  if (window.statusLine->text().isEmpty()) state.SkipWithError("nothing said in the status line");
  state.SetLabel(window.statusLine->text().toStdString());
}
BENCHMARK(BM_FullDownloadKept)->Unit(benchmark::kMillisecond);

}  // namespace
