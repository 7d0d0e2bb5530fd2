// What the window says of the user's files: the status line names the file
// just saved or opened (the library's line for the same act joined after it),
// and the title names what the table shows.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;
class TForm1;

namespace app {

class DataFiles;
class LibraryKeeping;

class Feedback : public QObject {
  Q_OBJECT
 public:
  // window: whose title names the table's source.
  Feedback(TForm1& form, DataFiles& files, LibraryKeeping& keeping, QLabel& statusLine, QWidget& window);

  // A file written at the user's word (the exports of the File menu).
  void saved(const QString& path);

  static QString textSaved(const QString& path);
  static QString textOpened(const QString& path);
  // The title for a table from source ("仪器", a file's name, ...).
  static QString title(const QString& source);

 private:
  void say(const QString& line);
  void tableReset();
  void tableSaveChosen(const QString& path);
  void tableSaveDone();

  TForm1& form_;
  QLabel& statusLine_;
  QWidget& window_;
  QString lead_;  // the saved or opened line the library's line joins
  QString said_;  // the line this put in the status line last
  // The table's CSV chosen in SaveDialog1, with the file as it was before.
  QString savePath_;
  bool saveExisted_ = false;
  QDateTime saveModified_;
  qint64 saveSize_ = -1;
};

}  // namespace app
