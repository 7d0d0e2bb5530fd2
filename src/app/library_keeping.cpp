/*
 * Passes finished downloads and opened files to a keeper and turns its answers into status lines.
 * The constructor chains itself onto the download's onFinished callback and listens to the file
 * signals; results come back through told(), which words them and, on success, emits stored().
 * With an empty path none of this is set up.
 */
#include "app/library_keeping.h"

#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/failure_words.h"
#include "common/log_categories.h"

#include <QLabel>

namespace app {

// The form, and the label as long as say is the default, must outlive this object: both are held
// by reference.
LibraryKeeping::LibraryKeeping(const QString& path, TForm1& form, DataFiles& files, QLabel& statusLine, QObject* parent)
    : QObject(parent), say([&statusLine](const QString& line) { statusLine.setText(line); }), path_(path), form_(form) {
  if (path_.isEmpty()) return;
  keeper_ = new library::Keeper(path_, this);
  connect(keeper_, &library::Keeper::kept, this, &LibraryKeeping::told);
  // After whatever else listens to a download's end.
  previousOnFinished_ = std::move(form_.session().download.onFinished);
  // The callback found in place was moved aside and is called first. The lambda captures this, so
  // the destructor has to put the old one back.
  form_.session().download.onFinished = [this] {
    if (previousOnFinished_) previousOnFinished_();
    downloadFinished();
  };
  files.copyTables = true;
  connect(&files, &DataFiles::imageShown, this, [this](const QString& file, qint64 size, const QByteArray& bytes) {
    keeper_->keepImage({library::SourceKind::Image, {}, {}, file, size}, bytes);
  });
  connect(&files, &DataFiles::tableShown, this,
          [this](const QString& file, qint64 size, const std::shared_ptr<const download::CsvData>& cells) {
            keeper_->keepTable({library::SourceKind::Table, {}, {}, file, size}, cells);
          });
}

LibraryKeeping::~LibraryKeeping() {
  if (keeper_) form_.session().download.onFinished = std::move(previousOnFinished_);
}

QString LibraryKeeping::textKept(qint64 newRecords, qint64 seen) {
  return tr("已存入数据库：新记录 %1 条，已有 %2 条").arg(newRecords).arg(seen);
}

QString LibraryKeeping::textNotKept(const QString& why) { return tr("未存入测量数据库：%1").arg(why); }

void LibraryKeeping::downloadFinished() {
  const download::Download& d = form_.session().download;
  // A count reply of none ends a download too, with the last one's bytes behind.
  if (d.StoredRecordCount == 0 || d.rawBytes().isEmpty()) return;
  library::ImportSource source;
  source.kind = library::SourceKind::Instrument;
  // Without an active device the serial and the path stay empty; the bytes are kept all the same.
  if (const ilink::HidDevice* device = form_.session().link.ActiveDevice) {
    source.serial = device->Attributes().serial;
    source.devicePath = QString::fromStdString(device->Attributes().path);
  }
  // A copy: the next download writes over the buffer while this one is kept.
  keeper_->keepImage(source, QByteArray(d.rawBytes().data(), d.rawBytes().size()));
}

void LibraryKeeping::told(const library::ImportOutcome& outcome) {
  if (outcome.failure) {
    qCDebug(common::lcFiles) << "not kept in the library" << path_ << ":" << outcome.failure.reason();
    say(textNotKept(libraryFailureText(outcome.failure, path_)));
    return;
  }
  qCDebug(common::lcFiles) << "kept in the library: import" << outcome.importId << outcome.newRecords << "new of"
                           << outcome.records;
  // The outcome counts all records and the new ones; the difference was there already: 100 records
  // with 30 new are told as 30 new and 70 present.
  say(textKept(outcome.newRecords, outcome.records - outcome.newRecords));
  Q_EMIT stored(outcome.importId);
}

}  // namespace app
