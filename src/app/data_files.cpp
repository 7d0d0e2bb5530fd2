#include "app/data_files.h"

#include "app/Unit1.h"
#include "app/failure_words.h"
#include "common/output_file.h"
#include "common/read_file.h"
#include "common/log_categories.h"
#include "common/shown_text.h"
#include "download/csv_export.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "download/stored_record.h"
#include "link/protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <new>

namespace app {

using common::Ctl;

namespace {

// A full table's CSV is about 14 MB (UTF-8 a little more), an image 8 MiB.
constexpr qint64 kMaxOpenBytes = qint64(64) << 20;

QString textAskDuringDownload() { return DataFiles::tr("正在传输数据。打开文件将中止数据传输，是否继续？"); }
QString textAskDuringOnline() { return DataFiles::tr("计算机正在实时显示测量过程。打开文件将退出联机，是否继续？"); }
QString textCannotOpen(const QString& name, const QString& why) {
  return DataFiles::tr("无法打开文件%1: %2。表格未改变。").arg(name, why);
}
QString textNeither() { return DataFiles::tr("既不是含有记录的原始数据，也不是光合数据的CSV表格"); }
QString textNoMemory() { return DataFiles::tr("内存不足"); }
QString textReading(const QString& name) { return DataFiles::tr("正在读入文件%1…").arg(name); }
QString textStillReading() { return DataFiles::tr("正在读入另一个文件，请等它读完或取消后再打开。"); }
QString textCancel() { return DataFiles::tr("取消"); }
QString textCancelled() { return DataFiles::tr("已取消"); }
QString textNotSaved(const QString& why) { return DataFiles::tr("文件未保存: ") + why; }
QString textNoRaw() { return DataFiles::tr("没有可保存的原始数据。"); }

}  // namespace

DataFiles::DataFiles(TForm1& form, QObject* parent) : QObject(parent), form_(form) {
  confirm = [this](const QString& question) {
    return QMessageBox::question(&form_, QStringLiteral("Phylomet"), question) == QMessageBox::Yes;
  };
  // A download (or a radio button on its buffer) fills the table from records
  // again: both modes mean something then.
  connect(&form_.table(), &QAbstractItemModel::modelReset, this, [this] {
    if (form_.table().source() != download::ResultsTable::Source::Records) return;
    form_.RdBtnOpen->setEnabled(true);
    form_.RdBtnClose->setEnabled(true);
    rawBehindTable_ = !form_.session().download.rawBytes().isEmpty();
    Q_EMIT changed();
  });
}

bool DataFiles::hasRaw() const {
  return rawBehindTable_ && form_.table().source() == download::ResultsTable::Source::Records &&
         !form_.session().download.rawBytes().isEmpty();
}

bool DataFiles::mayInterrupt() {
  session::Session& s = form_.session();
  const int32_t state = s.link.LinkState;
  if (state == ilink::StateAwaitCount || state == ilink::StateReceiving) {
    if (!confirm(textAskDuringDownload())) return false;
    qCDebug(common::lcDownload) << "download abandoned after" << s.download.PacketsReceived << "packets for a file";
    s.abandonDownload();
  } else if (s.online.OnlineActive) {
    if (!confirm(textAskDuringOnline())) return false;
    // As the online button does when it switches online work off, stop command included.
    form_.BtnOnLineClick();
  }
  return true;
}

// What the reading thread hands to the GUI thread; done and cancel are read
// and written by both.
struct DataFiles::Read {
  QString path, name;
  bool csvName = false;
  common::ReadResult in;
  bool image = false;
  download::CsvData csv;
  bool copyCells = false;
  std::shared_ptr<const download::CsvData> cells;  // a copy of the table's cells, for the library
  QString error;                                   // not enough memory
  qint64 size = 0;
  std::atomic<qint64> done{0};
  std::atomic<bool> cancel{false};

  // Off the GUI thread: the file's bytes, then an image's records counted
  // or the table taken apart.
  void run() {
    try {
      in = common::readRegularFile(QFile::encodeName(path), kMaxOpenBytes);
      if (!in.ok) return;
      size = in.bytes.size();
      if (!csvName) {
        size_t records = 0;
        download::WalkRecordSlots(
            reinterpret_cast<const uint8_t*>(in.bytes.constData()), size_t(in.bytes.size()),
            [&records](const download::StoredRecord&) { ++records; }, [] {});
        image = records > 0;
        if (image) return;
      }
      csv = download::readCsv(in.bytes, [this](qsizetype n) {
        done.store(n);
        return !cancel.load();
      });
      in.bytes = {};  // the table holds its cells
      if (copyCells && csv.ok()) {
        auto copy = std::make_shared<download::CsvData>();
        copy->mode = csv.mode;
        copy->encoding = csv.encoding;
        copy->cells = csv.cells;
        cells = std::move(copy);
      }
    } catch (const std::bad_alloc&) {
      in.bytes = {};
      csv = {};
      cells.reset();
      image = false;
      error = textNoMemory();
    }
  }
};

DataFiles::~DataFiles() {
  if (read_) read_->cancel.store(true);
  if (thread_) thread_->wait();
}

bool DataFiles::open(const QString& path) {
  if (read_) {
    form_.appendMessage(textStillReading());
    return false;
  }
  read_ = std::make_shared<Read>();
  read_->path = path;
  read_->copyCells = copyTables;
  read_->name = common::shownPath(QFileInfo(path).fileName());  // one line, whatever it holds
  // A .csv name is a table; another file is an image when a record is found
  // from its first byte, else a table.
  read_->csvName = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
  thread_ = QThread::create([r = read_] { r->run(); });
  connect(thread_, &QThread::finished, this, &DataFiles::readDone);

  // Shown once the read takes longer than 200 ms; not modal, so setValue
  // never pumps events, and the window goes on drawing a running download.
  progress_ = new QProgressDialog(textReading(read_->name), textCancel(), 0, 1000, form_.window());
  progress_->setWindowTitle(QStringLiteral("Phylomet"));
  progress_->setAccessibleName(textReading(read_->name));
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setMinimumDuration(200);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, [r = read_] { r->cancel.store(true); });
  auto* tick = new QTimer(progress_);
  connect(tick, &QTimer::timeout, progress_, [p = progress_.data(), r = read_] {
    const qint64 size = r->size;
    if (size > 0) p->setValue(int(std::min<qint64>(999, r->done.load() * 1000 / size)));
  });
  tick->start(100);
  thread_->start();
  return true;
}

void DataFiles::readDone() {
  const std::shared_ptr<Read> r = std::exchange(read_, nullptr);
  thread_->deleteLater();
  thread_ = nullptr;
  if (!r) return;
  if (progress_ && progress_->wasCanceled()) r->cancel.store(true);
  delete progress_.data();
  const bool shown = show(*r);
  if (shown) Q_EMIT fileShown(r->path);
  Q_EMIT changed();
  Q_EMIT opened(shown);
}

bool DataFiles::show(Read& r) {
  // Cancelled, even when the read was done before the click came through.
  if (r.cancel.load()) {
    qCDebug(common::lcFiles) << "open of" << r.name << "cancelled";
    form_.appendMessage(textCannotOpen(r.name, textCancelled()));
    return false;
  }
  if (!r.in.ok) {
    qCDebug(common::lcFiles) << "open of" << r.name << "refused:" << r.in.failure.reason();
    form_.appendMessage(textCannotOpen(r.name, readFailureText(r.in.failure)));
    return false;
  }
  if (!r.error.isEmpty()) {
    qCDebug(common::lcFiles) << "open of" << r.name << "failed:" << r.error;
    form_.appendMessage(textCannotOpen(r.name, r.error));
    return false;
  }
  if (!r.image && !r.csv.ok()) {
    qCDebug(common::lcFiles) << "open of" << r.name << "refused:" << r.csv.error;
    // Not named .csv: the file was no image either.
    if (!r.csvName && !r.csv.stopped) {
      form_.appendMessage(
          textCannotOpen(r.name, textNeither() + QStringLiteral(" (") + r.csv.error + QLatin1Char(')')));
    } else {
      for (const QString& line : r.csv.messages(r.name)) form_.appendMessage(line);
    }
    return false;
  }
  // What was read goes into the table only now, by the buttons' rules.
  if (!mayInterrupt()) return false;
  if (r.image) {
    if (!openImage(r.in.bytes, r.name)) return false;
    Q_EMIT imageShown(r.path, r.size, r.in.bytes);
    return true;
  }
  openCsv(r.csv, r.name);
  if (r.cells) Q_EMIT tableShown(r.path, r.size, r.cells);
  return true;
}

bool DataFiles::showTable(download::CsvData csv) {
  if (!mayInterrupt()) return false;
  openCsv(csv, {}, false);
  Q_EMIT libraryTableShown();
  Q_EMIT changed();
  return true;
}

bool DataFiles::openImage(const QByteArray& bytes, const QString& name) {
  const download::ImageLoad r = form_.session().download.loadImage(bytes, name);
  for (const QString& line : r.messages) form_.appendMessage(line);
  if (!r.ok) return false;
  form_.RdBtnOpen->setEnabled(true);
  form_.RdBtnClose->setEnabled(true);
  form_.setActivePage(Ctl::TabSheet1);
  form_.setEnabled(Ctl::TabSheet1, true);
  // As a download ends: the open-path table, whichever button was checked.
  form_.setChecked(Ctl::RdBtnOpen, true);
  form_.setChecked(Ctl::RdBtnClose, false);
  form_.fillTable(download::PathMode::OpenPath);
  rawBehindTable_ = true;
  return true;
}

bool DataFiles::openCsv(download::CsvData& csv, const QString& name, bool messages) {
  const QStringList lines = messages ? csv.messages(name) : QStringList();
  const bool open = csv.mode == download::PathMode::OpenPath;
  form_.table().showCsv(std::move(csv));
  rawBehindTable_ = false;
  {
    // The file's own mode, without the buttons' refill from the download buffer.
    const QSignalBlocker a(form_.RdBtnOpen), b(form_.RdBtnClose);
    form_.RdBtnOpen->setChecked(open);
    form_.RdBtnClose->setChecked(!open);
  }
  form_.RdBtnOpen->setEnabled(open);
  form_.RdBtnClose->setEnabled(!open);
  form_.setActivePage(Ctl::TabSheet1);
  form_.setEnabled(Ctl::TabSheet1, true);
  for (const QString& line : lines) form_.appendMessage(line);
  return true;
}

bool DataFiles::exportUtf8(const QString& path) {
  const download::ResultsTable& table = form_.table();
  const common::Failure r = common::saveFile(QFile::encodeName(path), [&table](const auto& sink) {
    return download::writeCsv(table, sink, download::CsvEncoding::Utf8);
  });
  if (r) form_.appendMessage(textNotSaved(saveFailureText(r)));
  return !r;
}

bool DataFiles::saveRaw(const QString& path) {
  const QByteArrayView raw = form_.session().download.rawBytes();
  if (raw.isEmpty() || !hasRaw()) {
    qCDebug(common::lcFiles) << "raw data save refused: no raw data behind the table";
    form_.appendMessage(textNoRaw());
    return false;
  }
  const common::Failure r =
      common::saveFile(QFile::encodeName(path), [raw](const auto& sink) { return sink(raw.data(), raw.size()); });
  if (r) form_.appendMessage(textNotSaved(saveFailureText(r)));
  return !r;
}

}  // namespace app
