// Every finished download and every opened file goes into the measurement
// library by itself, off the GUI thread; the window's status line says what
// was kept, or in one line why nothing could be. The table never waits on it.
#pragma once

#include "library/keeper.h"

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class TForm1;

namespace app {

class DataFiles;

class LibraryKeeping : public QObject {
  Q_OBJECT
 public:
  // path empty: nothing is kept and the status line stays empty.
  LibraryKeeping(const QString& path, TForm1& form, DataFiles& files, QLabel& statusLine, QObject* parent = nullptr);
  ~LibraryKeeping() override;

  QString path() const { return path_; }
  library::Keeper* keeper() const { return keeper_; }

  // Puts the library's line in the status line; the window may join it to
  // the line of the file it came from.
  std::function<void(const QString& line)> say;

  static QString textKept(qint64 newRecords, qint64 seen);
  static QString textNotKept(const QString& why);

 Q_SIGNALS:
  // An import landed in the library.
  void stored(qint64 importId);

 private:
  void downloadFinished();
  void told(const library::ImportOutcome& outcome);

  QString path_;
  TForm1& form_;
  library::Keeper* keeper_ = nullptr;
  std::function<void()> previousOnFinished_;
};

}  // namespace app
