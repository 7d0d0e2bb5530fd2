// Keeps downloads, images and tables in the library off the GUI thread: one
// worker thread with its own connection, jobs in the order they came, each
// outcome told back on the thread that made the keeper. No widgets.
#pragma once

#include "library/library.h"

#include <QObject>
#include <memory>

namespace library {

class Keeper : public QObject {
  Q_OBJECT
 public:
  // The library at path is opened by the worker at the first job (and again
  // at a later job while it cannot be opened).
  explicit Keeper(const QString& path, QObject* parent = nullptr);
  // Drops the jobs not begun and waits for the one running (one transaction:
  // it is whole or absent whatever happens to the process).
  ~Keeper() override;

  QString path() const;
  // raw is shared, not copied: the caller hands its own copy.
  void keepImage(const ImportSource& source, const QByteArray& raw);
  // Only the cells, mode and encoding are read.
  void keepTable(const ImportSource& source, std::shared_ptr<const download::CsvData> csv);
  // Jobs handed over and not yet told back.
  int pending() const;

 Q_SIGNALS:
  // One per job, in order. failure set: nothing stored; the open's failure
  // when the library could not be opened.
  void kept(const library::ImportOutcome& outcome, const library::ImportSource& source);

 private:
  struct Worker;
  std::shared_ptr<Worker> worker_;
  int pending_ = 0;
};

}  // namespace library
