// Keeping and reopening data from the window: a raw memory image (.bin) or a
// CSV table opened into TForm1's table, the table exported as UTF-8 CSV, and
// the raw bytes of the last download (or the opened image) saved.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class TForm1;

namespace app {

class DataFiles : public QObject {
  Q_OBJECT
 public:
  explicit DataFiles(TForm1& form, QObject* parent = nullptr);

  // Opens path into the table; during a download or online work the user is
  // asked first. True when the table now shows the file.
  bool open(const QString& path);
  // The table's cells as UTF-8 CSV with a byte-order mark. False after
  // saying why in the message panel.
  bool exportUtf8(const QString& path);
  // The bytes of the last download or the opened image, as they were.
  bool saveRaw(const QString& path);
  // Whether there are raw bytes behind the table (a download or a .bin).
  bool hasRaw() const;

  // Asks whether running work may be abandoned; tests replace it.
  std::function<bool(const QString& question)> confirm;

 Q_SIGNALS:
  void changed();

 private:
  bool mayInterrupt();
  bool openImage(const QByteArray& bytes, const QString& name);
  bool openCsv(const QByteArray& bytes, const QString& name);

  TForm1& form_;
  bool rawBehindTable_ = false;
};

}  // namespace app
