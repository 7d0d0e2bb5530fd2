#include "app/feedback.h"

#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/library_keeping.h"
#include "common/shown_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace app {

namespace {
const QString kTitle = QStringLiteral("Phylomet");

QString shownFile(const QString& path) { return common::shownPath(QDir::toNativeSeparators(path)); }
}  // namespace

QString Feedback::textSaved(const QString& path) { return tr("已保存：%1").arg(shownFile(path)); }
QString Feedback::textOpened(const QString& path) { return tr("已打开：%1").arg(shownFile(path)); }
QString Feedback::title(const QString& source) {
  return source.isEmpty() ? kTitle : source + QStringLiteral(" - ") + kTitle;
}

Feedback::Feedback(TForm1& form, DataFiles& files, LibraryKeeping& keeping, QLabel& statusLine, QWidget& window)
    : QObject(&window), form_(form), statusLine_(statusLine), window_(window) {
  window_.setWindowTitle(kTitle);
  // The library keeps what was just opened or downloaded: its line follows
  // the opened line of the same act, once.
  keeping.say = [this](const QString& line) {
    const QString lead = std::exchange(lead_, QString());
    if (lead.isEmpty()) {
      statusLine_.setText(line);
      return;
    }
    said_ = tr("%1；%2").arg(lead, line);
    statusLine_.setText(said_);
  };
  connect(&files, &DataFiles::fileShown, this, [this](const QString& path) {
    window_.setWindowTitle(title(common::shownPath(QFileInfo(path).fileName())));
    say(textOpened(path));
  });
  connect(&files, &DataFiles::libraryTableShown, this, [this] { window_.setWindowTitle(title(tr("测量数据库"))); });
  connect(&form_.table(), &QAbstractItemModel::modelReset, this, &Feedback::tableReset);
  // BtnSave's handler is TForm1's own: the file it chose is seen in its
  // dialog, and the file itself tells, once the handler is done, whether
  // the save replaced it (a failed save leaves it as it was).
  connect(form_.SaveDialog1, &QFileDialog::fileSelected, this, &Feedback::tableSaveChosen);
  connect(form_.BtnSave, &QPushButton::clicked, this, &Feedback::tableSaveDone);
}

void Feedback::saved(const QString& path) { say(textSaved(path)); }

void Feedback::say(const QString& line) {
  lead_ = line;
  said_ = line;
  statusLine_.setText(line);
}

void Feedback::tableReset() {
  // Records from the instrument's download (again after a radio button);
  // an opened image names itself once it is shown.
  if (form_.table().source() != download::ResultsTable::Source::Records || !form_.session().download.fromInstrument())
    return;
  window_.setWindowTitle(title(tr("仪器")));
  // The line of an earlier file no longer describes the table.
  if (!said_.isEmpty() && statusLine_.text() == said_) statusLine_.clear();
  lead_.clear();
  said_.clear();
}

void Feedback::tableSaveChosen(const QString& path) {
  const QFileInfo before(path);
  savePath_ = path;
  saveExisted_ = before.exists();
  saveModified_ = saveExisted_ ? before.lastModified() : QDateTime();
  saveSize_ = saveExisted_ ? before.size() : -1;
}

void Feedback::tableSaveDone() {
  const QString path = std::exchange(savePath_, QString());
  if (path.isEmpty()) return;  // cancelled
  const QFileInfo after(path);
  if (!after.exists()) return;
  const bool written = !saveExisted_ || after.lastModified() != saveModified_ || after.size() != saveSize_;
  if (written) say(textSaved(path));
}

}  // namespace app
