// Which records the user left out of their curves' fits. The mark belongs to
// the record (its 64 bytes, or a table row's mode and cells), so it holds
// whatever table shows it; it is kept in the measurement library and
// survives refills, reopening and restarts, or, without a library, lasts
// for the program's run.
#pragma once

#include "common/failure.h"
#include "download/results_table.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace library {
class Library;
}

namespace app {

class LeftOutStore : public QObject {
  Q_OBJECT
 public:
  // path empty: no library, the marks last for the program's run.
  explicit LeftOutStore(const QString& libraryPath, QObject* parent = nullptr);
  ~LeftOutStore() override;

  // A shown row's identity: 'R' and its 64 bytes, or 'T', its mode and its
  // cells as the table shows them.
  static QByteArray keyOf(const download::ResultsTable& table, size_t row);

  // Per shown row, whether it is left out.
  std::vector<bool> leftOutRows(const download::ResultsTable& table);
  bool isLeftOut(const QByteArray& key) const { return marks_.contains(key); }

  // Marks or clears a row. The run keeps it at once; the library as soon as
  // it holds the record (an import still under way is tried again when it lands).
  void set(const download::ResultsTable& table, size_t row, bool out);
  void set(const QByteArray& key, bool out);

  // Why the library cannot keep the marks (empty while it can, or without one).
  QString trouble() const { return trouble_; }

  // An import landed: marks the library could not place yet go in now.
  void importLanded();

 Q_SIGNALS:
  void troubleChanged(const QString& why);

 private:
  library::Library* library();
  bool store(const QByteArray& key, bool out);
  void setTrouble(const QString& why);

  QString path_;
  std::unique_ptr<library::Library> library_;
  bool opened_ = false;
  QSet<QByteArray> marks_;            // keys left out in this run or found in the library
  QHash<QByteArray, bool> unplaced_;  // changes the library could not take yet
  QString trouble_;
};

}  // namespace app
