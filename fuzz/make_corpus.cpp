// Writes the seed corpora of the fuzz targets from the simulated instrument's
// sample memory and live run: make_fuzz_corpus <fuzz/corpus>.
#include "sim/online_script.h"
#include "common/number_format.h"
#include "download/csv_export.h"
#include "download/results_table.h"
#include "sim/sample_memory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cstdio>
#include <vector>

namespace {

// Opcodes of fuzz_dispatch.
enum : char {
  OpReport = 0,
  OpStatus = 1,
  OpBurst = 2,
  OpTrans = 3,
  OpOnline = 4,
  OpTimer = 5,
  OpRadio = 6,
  OpReplug = 7,
  OpSkip = 8
};

bool write(const QString& dir, const QString& name, const QByteArray& bytes) {
  QDir().mkpath(dir);
  QFile f(dir + QLatin1Char('/') + name);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    return false;
  }
  return true;
}

QByteArray u32(uint32_t v) {
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
  return b;
}

QByteArray frameAt(double t) {
  const auto f = sim::OnlineScript().frameAt(t);
  return QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size()));
}

// One live frame at each point of a run, from start to the second file.
QByteArray liveRun(double from, double to, double step) {
  QByteArray b;
  for (double t = from; t < to; t += step) b += frameAt(t);
  return b;
}

// An opcode with its operand byte (char + char would add them up).
QByteArray op(char code, char operand) { return QByteArray(1, code) + operand; }

QByteArray report(const QByteArray& payload) { return char(OpReport) + payload.leftJustified(64, '\0', true); }

// Transfer clicked, the count reply, then every packet the instrument sends
// in 16-packet blocks, then the other table.
QByteArray downloadExchange(const QByteArray& memory) {
  const qsizetype packets = (memory.size() + 63) / 64;
  const qsizetype blocks = (packets + 15) / 16;
  QByteArray b;
  b += OpTrans;
  // The count word is in units of 4 packets; the block after the last one
  // counted ends the download.
  b += report(u32(uint32_t((packets + 3) / 4)) + u32(uint32_t(memory.size() / 64)));
  for (qsizetype i = 0; i < (blocks + 1) * 16; ++i) b += report(memory.mid(i * 64, 64));
  b += OpRadio;
  b += char(1);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus <corpus folder>\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QByteArray memory = sim::sampleMemory();
  bool ok = true;

  const QString walk = root + QStringLiteral("/fuzz_record_walk");
  ok &= write(walk, QStringLiteral("sample_4k"), memory.left(4096));
  ok &= write(walk, QStringLiteral("record_cut"), memory.left(256 + 64 + 40));
  ok &= write(walk, QStringLiteral("skip_cut"), memory.left(256 + 64 + 100));
  ok &= write(walk, QStringLiteral("tail"), memory.right(2048));

  const QString live = root + QStringLiteral("/fuzz_live_display");
  ok &= write(live, QStringLiteral("warmup_calibration"), char(0) + liveRun(0, 48, 4));
  ok &= write(live, QStringLiteral("open_path"), char(1) + liveRun(46, 80, 2));
  ok &= write(live, QStringLiteral("closed_path"), char(0) + liveRun(78, 124, 3));
  ok &= write(live, QStringLiteral("next_run"), char(1) + liveRun(110, 180, 5));

  const QString dispatch = root + QStringLiteral("/fuzz_dispatch");
  ok &= write(dispatch, QStringLiteral("download"), downloadExchange(memory.left(64 * 48)));
  {
    QByteArray b;
    b += OpOnline;
    for (double t = 0; t < 124; t += 9) b += char(OpTimer) + report(frameAt(t));
    b += OpOnline;
    b += op(OpReplug, 1);  // switching off leaves the transfer button off until the next device change
    b += OpTrans;
    b += report(u32(8) + u32(20));
    b += op(OpReplug, 3);  // a keyboard arrives mid-download
    for (int i = 0; i < 16; ++i) b += report(memory.mid(i * 64, 64));
    ok &= write(dispatch, QStringLiteral("online_then_download"), b);
  }
  {
    QByteArray b;
    b += OpTrans;
    b += report(u32(0x7FFFFFFF) + u32(1000));  // a count far beyond the buffer
    b += char(OpReport) + memory.left(64);
    b += op(OpBurst, 14);                                     // the first block: 1 + 15 packets
    b += op(OpSkip, char(255));                               // to two blocks before the end
    for (int i = 0; i < 3; ++i) b += op(OpBurst, char(255));  // past the end
    b += op(OpRadio, 0);
    ok &= write(dispatch, QStringLiteral("buffer_full"), b);
  }
  {
    QByteArray b;
    b += OpOnline;
    b += op(OpReplug, 0);  // unplugged while online
    b += OpTimer;
    b += op(OpReplug, 1);
    b += char(OpTimer) + report(frameAt(60));
    b += char(OpReport) + QByteArray(64, '\x11');  // not a frame: online ends
    ok &= write(dispatch, QStringLiteral("unplug_online"), b);
  }

  const QString csv = root + QStringLiteral("/fuzz_csv");
  {
    QByteArray b(1, '\0');
    b += char(3);  // three cells a row
    for (const char* cell : {"A1", "a,b", "say \"hi\"", "line\r\nbreak", "", "\xCE\xC4\xBC\xFE"}) {
      b += char(qstrlen(cell));
      b += cell;
    }
    ok &= write(csv, QStringLiteral("cells"), b);
  }
  ok &= write(csv, QStringLiteral("table_open"), QByteArray(1, '\1') + char(0) + memory.left(4096));
  ok &= write(csv, QStringLiteral("table_closed_comma"), QByteArray(1, '\1') + char(3) + memory.left(4096));

  // Tables of the sample memory's first records as the program saves them.
  const QString open = root + QStringLiteral("/fuzz_csv_open");
  {
    const QByteArray first = memory.left(4096);
    std::vector<uint8_t> buffer(first.begin(), first.end());
    download::ResultsTable table;
    table.fill(buffer.data(), buffer.size(), download::PathMode::OpenPath);
    ok &= write(open, QStringLiteral("open_gb2312"), download::csvBytes(table));
    table.fill(buffer.data(), buffer.size(), download::PathMode::ClosedPath);
    ok &= write(open, QStringLiteral("closed_utf8"), download::csvBytes(table, download::CsvEncoding::Utf8));
    // A decimal comma: quoted cells, which a save must quote again.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    common::resetDecimalSeparator();
    ok &= write(open, QStringLiteral("closed_comma"), download::csvBytes(table));
    QLocale::setDefault(QLocale::c());
    common::resetDecimalSeparator();
  }
  return ok ? 0 : 1;
}
