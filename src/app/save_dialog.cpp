#include "app/save_dialog.h"

#include <QFileDialog>

namespace app {

bool execDialog(QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

QString saveFileName(QFileDialog& dialog, const SaveRequest& request, const DialogRunner& run, int* filter) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setWindowTitle(request.title);
  // The filters before the name: a new filter changes the ending of the name shown.
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.suffix);
  if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
  if (!run(dialog)) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  if (filter) *filter = int(request.filters.indexOf(dialog.selectedNameFilter()));
  return files.first();
}

}  // namespace app
