// 诊断报告: the diagnostic report shown read-only before the user saves it
// and sends it on (Help menu).
#pragma once

#include "app/save_dialog.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace app {

class DiagnosticDialog : public QDialog {
  Q_OBJECT
 public:
  DiagnosticDialog(const QString& report, QWidget* parent = nullptr);

  // phylomet-diagnose-YYYYMMDD-HHMM.txt for the moment now.
  static QString proposedName(const QDateTime& now);

  // Asks where (the program's save dialog) and writes the report there in one
  // piece; false when cancelled or not written (said in the dialog).
  bool save();

  QPlainTextEdit* text = nullptr;
  QPushButton* buttonSave = nullptr;
  QPushButton* buttonClose = nullptr;
  QLabel* status = nullptr;  // where the report went, or why not
  // Runs the save dialog modally; tests replace it.
  DialogRunner runSaveDialog = execDialog;

 Q_SIGNALS:
  void saved(const QString& path);
};

}  // namespace app
