// Where a file is saved, asked the same way by every window: Qt's own
// dialog, which looks alike on every desktop and asks before it replaces a
// file (the suggested names repeat within a day), run through a hook that
// tests replace.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;

namespace app {

// Runs a file dialog modally; true when the user accepted. Each window holds
// one (runSaveDialog, runFileDialog), execDialog at first; tests replace it.
using DialogRunner = std::function<bool(QFileDialog& dialog)>;
bool execDialog(QFileDialog& dialog);

struct SaveRequest {
  QString title;
  QStringList filters;     // "CSV (*.csv)", ...: the first is chosen at first
  QString suffix{};        // added to a name typed without an ending; empty: none
  QString proposedName{};  // empty: the name last chosen in the dialog stays
  QString kind{};          // the kind of file, for the folder it starts in; empty: none
};

// Where each kind of file dialog starts: the folder it was last answered in,
// kept between runs by the settings. Without one (tests), dialogs start where
// Qt starts them.
struct FolderMemory {
  std::function<QString(const QString& kind)> folder;
  std::function<void(const QString& kind, const QString& folder)> keep;
};
void setFolderMemory(FolderMemory memory);
// For the dialogs that are no save dialog (opening data): start in the
// kind's folder, and keep the folder of the file chosen.
void startInKeptFolder(QFileDialog& dialog, const QString& kind);
void keepFolderOf(const QString& kind, const QString& path);

// Asks in dialog where to save: the path chosen, or empty when the user
// cancelled. filter, when given, is set to the index of the filter chosen.
QString saveFileName(QFileDialog& dialog, const SaveRequest& request, const DialogRunner& run, int* filter = nullptr);

}  // namespace app
