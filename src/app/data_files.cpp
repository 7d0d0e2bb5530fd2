#include "app/data_files.h"

#include <QCoreApplication>

#include "app/Unit1.h"
#include "common/file_output.h"
#include "common/shown_text.h"
#include "download/csv_export.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "download/stored_record.h"
#include "link/protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalBlocker>

namespace app {

using common::Ctl;

namespace {

// A full table's CSV is about 17 MB (UTF-8 a little more), an image 8 MiB.
constexpr qint64 kMaxOpenBytes = qint64(64) << 20;

QString textAskDuringDownload() {
  return QCoreApplication::translate("DataFiles", "正在传输数据。打开文件将中止数据传输，是否继续？");
}
QString textAskDuringOnline() {
  return QCoreApplication::translate("DataFiles", "计算机正在实时显示测量过程。打开文件将退出联机，是否继续？");
}
QString textCannotOpen(const QString& name, const QString& why) {
  return QCoreApplication::translate("DataFiles", "无法打开文件%1: %2。表格未改变。").arg(name, why);
}
QString textNotSaved(const QString& why) { return QCoreApplication::translate("DataFiles", "文件未保存: ") + why; }
QString textNoRaw() { return QCoreApplication::translate("DataFiles", "没有可保存的原始数据。"); }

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
  app::Session& s = form_.session();
  const int32_t state = s.link.LinkState;
  if (state == ilink::StateAwaitCount || state == ilink::StateReceiving) {
    if (!confirm(textAskDuringDownload())) return false;
    s.abandonDownload();
  } else if (s.online.OnlineActive) {
    if (!confirm(textAskDuringOnline())) return false;
    // As the online button does when it switches online work off, stop command included.
    form_.BtnOnLineClick();
  }
  return true;
}

bool DataFiles::open(const QString& path) {
  const QString name = common::shownPath(QFileInfo(path).fileName());  // one line, whatever it holds
  const common::ReadResult in = common::readRegularFile(QFile::encodeName(path), kMaxOpenBytes);
  if (!in.ok) {
    form_.appendMessage(textCannotOpen(name, in.error));
    return false;
  }
  if (!mayInterrupt()) return false;
  // A memory image starts with a slot; a table with its header.
  const bool image = !in.bytes.isEmpty() && download::isSlotMark(uint8_t(in.bytes[0]));
  const bool csv = !image && (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
                              !path.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive));
  const bool opened = csv ? openCsv(in.bytes, name) : openImage(in.bytes, name);
  Q_EMIT changed();
  return opened;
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
  form_.fillTable(common::PathMode::OpenPath);
  rawBehindTable_ = true;
  return true;
}

bool DataFiles::openCsv(const QByteArray& bytes, const QString& name) {
  download::CsvData csv = download::readCsv(bytes);
  const QStringList lines = csv.messages(name);
  if (!csv.ok()) {
    for (const QString& line : lines) form_.appendMessage(line);
    return false;
  }
  const bool open = csv.mode == common::PathMode::OpenPath;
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
  const download::SaveResult r = download::saveBytes(QFile::encodeName(path), [&table](const auto& sink) {
    return download::writeCsv(table, sink, download::CsvEncoding::Utf8);
  });
  if (!r.ok) form_.appendMessage(textNotSaved(r.error));
  return r.ok;
}

bool DataFiles::saveRaw(const QString& path) {
  const QByteArrayView raw = form_.session().download.rawBytes();
  if (raw.isEmpty() || !hasRaw()) {
    form_.appendMessage(textNoRaw());
    return false;
  }
  const download::SaveResult r = download::saveBytes(QFile::encodeName(path), [raw](const auto& sink) {
    return sink(raw.data(), raw.size());
  });
  if (!r.ok) form_.appendMessage(textNotSaved(r.error));
  return r.ok;
}

}  // namespace app
