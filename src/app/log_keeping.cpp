/*
 * Stands between the form and the loss of an unsaved session log. The form reaches mayDrop through
 * its confirmDropLog hook; mayDrop puts the question through ask and turns the answer into yes or
 * no. Save counts as yes only once the file is written, so a cancelled dialog or a failed write
 * keeps the log. The outcome of a write is told in the status line.
 */
#include "app/log_keeping.h"

#include "app/failure_words.h"
#include "common/log_categories.h"
#include "common/shown_text.h"
#include "session/frame_csv.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

namespace app {

LogKeeping::LogKeeping(TForm1& form, QLabel& statusLine, const DialogRunner& runDialog, QWidget* dialogParent)
    : QObject(dialogParent), form_(form), statusLine_(statusLine), runDialog_(runDialog), dialogParent_(dialogParent) {
  ask = [this](TForm1::LogDrop when) { return askBox(when); };
  // The hook captures this object, so it must not stay in the form after the object is gone.
  form_.confirmDropLog = [this](TForm1::LogDrop when) { return mayDrop(when); };
}

// Touches the form, which must therefore still be alive: MainWindow deletes this object by hand
// before its own children go.
LogKeeping::~LogKeeping() { form_.confirmDropLog = nullptr; }

QString LogKeeping::question(TForm1::LogDrop when) {
  return when == TForm1::LogDrop::Exit ? tr("联机测量过程的记录尚未保存。退出前是否保存？")
                                       : tr("上次联机测量过程的记录尚未保存，重新联机将清除它。是否先保存？");
}

LogKeeping::Answer LogKeeping::askBox(TForm1::LogDrop when) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Phylomet"), question(when),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, dialogParent_);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save: return Answer::Save;
    case QMessageBox::Discard: return Answer::Discard;
    // Escape lands here through the escape button, so leaving the box without a choice keeps the
    // log.
    default: return Answer::Cancel;
  }
}

bool LogKeeping::mayDrop(TForm1::LogDrop when) {
  switch (ask(when)) {
    case Answer::Save: return save();
    case Answer::Discard:
      qCDebug(common::lcOnline) << "session log of" << form_.session().sessionLog.frames().size()
                                << "frames let go unsaved";
      return true;
    case Answer::Cancel: break;
  }
  return false;
}

bool LogKeeping::save() {
  online::SessionLog& log = form_.session().sessionLog;
  QFileDialog d(dialogParent_);
  const QString path = saveFileName(d,
                                    {.title = tr("保存联机记录"),
                                     .filters = {QStringLiteral("CSV (*.csv)")},
                                     .suffix = QStringLiteral("csv"),
                                     .proposedName = session::defaultLogName(log, QDateTime::currentDateTime()),
                                     .kind = QStringLiteral("session_log")},
                                    runDialog_);
  // An empty path is a cancelled dialog: nothing is written and the status line keeps its text.
  if (path.isEmpty()) return false;
  // The Failure tests true when something went wrong.
  if (const common::Failure r = session::saveSessionLog(log, QFile::encodeName(path))) {
    qCDebug(common::lcFiles) << "session log not saved:" << r.reason();
    statusLine_.setText(tr("联机记录未保存: %1").arg(saveFailureText(r)));
    return false;
  }
  statusLine_.setText(tr("联机记录已保存: %1").arg(common::shownPath(QFileInfo(path).fileName())));
  return true;
}

}  // namespace app
