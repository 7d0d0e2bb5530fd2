// Drives a save dialog as a user's click on its Save button does, so that
// Qt's question before replacing a file comes; the question is answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

namespace testing_support {

struct SaveAnswer {
  bool asked = false;     // the dialog asked whether to replace the file
  bool accepted = false;  // the dialog closed with a file chosen
};

// Chooses path in d, presses Save and, if a question comes, answers it with
// answer (QMessageBox::Yes or No).
inline SaveAnswer acceptSaveDialog(QFileDialog& d, const QString& path, QMessageBox::StandardButton answer) {
  SaveAnswer a;
  QTimer answering;
  answering.setInterval(0);
  QObject::connect(&answering, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      a.asked = true;
      box->button(answer)->click();
    }
  });
  answering.start();
  d.setResult(QDialog::Rejected);
  d.selectFile(path);
  QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);  // as the Save button does
  a.accepted = d.result() == QDialog::Accepted;
  return a;
}

}  // namespace testing_support
