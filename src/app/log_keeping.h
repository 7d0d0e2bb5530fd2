// The session log is never dropped without a question: before the exit and
// before a new online session, frames not yet saved are saved, let go, or
// everything stays as it was.
#pragma once

#include "app/Unit1.h"
#include "app/save_dialog.h"

#include <QObject>
#include <QString>
#include <functional>

class QLabel;

namespace app {

class LogKeeping : public QObject {
  Q_OBJECT
 public:
  enum class Answer { Save, Discard, Cancel };

  // Puts the question in form's confirmDropLog. runDialog runs the save
  // dialog (the host's hook, read at each save); dialogParent holds the
  // question and the dialog.
  LogKeeping(TForm1& form, QLabel& statusLine, const DialogRunner& runDialog, QWidget* dialogParent);
  ~LogKeeping() override;

  // Asks the user; tests replace it.
  std::function<Answer(TForm1::LogDrop when)> ask;

  // True when the log may go: saved now, or let go.
  bool mayDrop(TForm1::LogDrop when);
  // The save dialog, then the log written; false when the user cancelled or
  // the save failed (said in the status line).
  bool save();

  static QString question(TForm1::LogDrop when);

 private:
  Answer askBox(TForm1::LogDrop when);

  TForm1& form_;
  QLabel& statusLine_;
  const DialogRunner& runDialog_;
  QWidget* dialogParent_;
};

}  // namespace app
