/*
 * Asks for a save path through a dialog set up the same way each time, and remembers the folder by
 * kind of file. The folder memory is one set of hooks shared by the whole program; while a hook is
 * unset, its step is skipped.
 */
#include "app/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace app {

namespace {
FolderMemory& folders() {
  static FolderMemory m;
  return m;
}
}  // namespace

void setFolderMemory(FolderMemory memory) { folders() = std::move(memory); }

void startInKeptFolder(QFileDialog& dialog, const QString& kind) {
  if (kind.isEmpty() || !folders().folder) return;
  const QString folder = folders().folder(kind);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
}

void keepFolderOf(const QString& kind, const QString& path) {
  if (kind.isEmpty() || path.isEmpty() || !folders().keep) return;
  // Only the folder part is kept: /data/a.csv is remembered as /data.
  folders().keep(kind, QFileInfo(path).absolutePath());
}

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
  startInKeptFolder(dialog, request.kind);
  if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
  // A cancelled dialog leaves *filter and the remembered folder as they were.
  if (!run(dialog)) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  // The index is that in request.filters, or -1 if the dialog's filter is not among them.
  if (filter) *filter = int(request.filters.indexOf(dialog.selectedNameFilter()));
  keepFolderOf(request.kind, files.first());
  return files.first();
}

}  // namespace app
