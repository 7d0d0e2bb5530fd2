// Keeping and reopening data from the window: a raw memory image (.bin) or a
// CSV table opened into TForm1's table, the table exported as UTF-8 CSV, and
// the raw bytes of the last download (or the opened image) saved.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
namespace download {
struct CsvData;
}
class QThread;
class TForm1;

namespace app {

class DataFiles : public QObject {
  Q_OBJECT
 public:
  explicit DataFiles(TForm1& form, QObject* parent = nullptr);
  ~DataFiles() override;

  // Starts opening path into the table: the file is read and taken apart off
  // the GUI thread (a progress dialog with a cancel button shows once it takes
  // longer than 200 ms), and the table is filled on the GUI thread when the
  // read is done; during a download or online work the user is asked then.
  // opened() follows. False when another file is still being read (said in
  // the message panel).
  bool open(const QString& path);
  bool reading() const { return read_ != nullptr; }
  // The table as UTF-8 CSV for other tools (download::writeCsv). False
  // after saying why in the message panel.
  bool exportUtf8(const QString& path);
  // The bytes of the last download or the opened image, as they were.
  bool saveRaw(const QString& path);
  // Whether there are raw bytes behind the table (a download or a .bin).
  bool hasRaw() const;

  // Shows a table made elsewhere (the library's records) as an opened CSV is
  // shown, by the same rules about a running download or online work. The
  // message panel says nothing of it: the caller tells the user. False when
  // the user kept the running work.
  bool showTable(download::CsvData csv);

  // Whether a table's cells are copied for tableShown (off the GUI thread,
  // while it is read): only when something keeps them.
  bool copyTables = false;

  // Asks whether running work may be abandoned; tests replace it.
  std::function<bool(const QString& question)> confirm;

 Q_SIGNALS:
  void changed();
  // After open(): whether the table now shows the file.
  void opened(bool shown);
  // The table now shows the file at path (before opened(true)).
  void fileShown(const QString& path);
  // The table now shows records from the library (showTable).
  void libraryTableShown();
  // A file now shown in the table, for the library: an image's bytes as they
  // were, or (with copyTables) a table's cells.
  void imageShown(const QString& path, qint64 size, const QByteArray& bytes);
  void tableShown(const QString& path, qint64 size, const std::shared_ptr<const download::CsvData>& cells);

 private:
  struct Read;
  void readDone();
  bool show(Read& r);
  bool mayInterrupt();
  bool openImage(const QByteArray& bytes, const QString& name);
  // messages: the file's lines go to the message panel.
  bool openCsv(download::CsvData& csv, const QString& name, bool messages = true);

  TForm1& form_;
  bool rawBehindTable_ = false;
  std::shared_ptr<Read> read_;  // the file being read, shared with its thread
  QThread* thread_ = nullptr;
  QPointer<QProgressDialog> progress_;
};

}  // namespace app
