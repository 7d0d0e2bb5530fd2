/*
 * Keeps a set of marked rows, each known by a byte key made from its content, and mirrors changes
 * to a library when one is available. set() changes the set in memory first and then tries the
 * library; what store() cannot place waits in unplaced_ until importLanded() tries again.
 * leftOutRows() merges the library's marks into the same set and answers from it.
 */
#include "app/left_out_store.h"

#include "app/failure_words.h"
#include "common/gb_text.h"
#include "common/log_categories.h"
#include "download/stored_record.h"
#include "library/library.h"

#include <QStringList>

namespace app {

namespace {

constexpr char kRecordKey = 'R', kRowKey = 'T';

// Undoes the row key of keyOf(): the first two bytes are the kind and the path mode, the rest the
// cells joined by U+001F.
QStringList cellsOfKey(const QByteArray& key) { return QString::fromUtf8(key.mid(2)).split(QChar(0x1F)); }

download::PathMode modeOfKey(const QByteArray& key) {
  return key.at(1) == 'C' ? download::PathMode::ClosedPath : download::PathMode::OpenPath;
}

}  // namespace

LeftOutStore::LeftOutStore(const QString& libraryPath, QObject* parent) : QObject(parent), path_(libraryPath) {}

LeftOutStore::~LeftOutStore() = default;

QByteArray LeftOutStore::keyOf(const download::ResultsTable& table, size_t row) {
  if (table.source() == download::ResultsTable::Source::Records) {
    QByteArray key(1, kRecordKey);
    key.append(reinterpret_cast<const char*>(table.record(row).bytes()), download::kRecordSize);
    return key;
  }
  QByteArray key(1, kRowKey);
  key.append(table.mode() == download::PathMode::ClosedPath ? 'C' : 'O');
  key.append(table.csvRowText(row).join(QChar(0x1F)).toUtf8());
  return key;
}

library::Library* LeftOutStore::library() {
  if (path_.isEmpty()) return nullptr;
  if (!library_ && !opened_) {
    opened_ = true;  // once per run: a broken library is said once, not at each click
    library::Library::Opened o = library::Library::open(path_);
    if (o.failure) {
      qCDebug(common::lcFiles) << "left-out points not kept in" << path_ << ":" << o.failure.reason();
      setTrouble(libraryFailureText(o.failure, path_));
    } else {
      library_ = std::move(o.library);
    }
  }
  return library_.get();
}

void LeftOutStore::setTrouble(const QString& why) {
  if (why == trouble_) return;
  trouble_ = why;
  Q_EMIT troubleChanged(why);
}

std::vector<bool> LeftOutStore::leftOutRows(const download::ResultsTable& table) {
  const size_t n = table.filled() ? table.recordCount() : 0;
  std::vector<bool> out(n, false);
  if (library::Library* lib = library()) {
    common::Failure f;
    const std::vector<bool> marked = lib->leftOutOf(table, &f);
    if (f) setTrouble(libraryFailureText(f, path_));
    for (size_t i = 0; i < marked.size(); ++i)
      if (marked[i]) marks_.insert(keyOf(table, i));
  }
  if (marks_.isEmpty()) return out;
  // Answering by key rather than from the library's row list marks equal rows alike and includes
  // marks the library has not taken yet.
  for (size_t i = 0; i < n; ++i) out[i] = marks_.contains(keyOf(table, i));
  return out;
}

void LeftOutStore::set(const download::ResultsTable& table, size_t row, bool out) { set(keyOf(table, row), out); }

void LeftOutStore::set(const QByteArray& key, bool out) {
  if (out) marks_.insert(key);
  else marks_.remove(key);
  if (!library()) return;
  // One entry per key: marking and then clearing a row before its import lands leaves just the
  // clearing to be stored.
  if (store(key, out)) unplaced_.remove(key);
  else unplaced_.insert(key, out);
}

// True when the library took the change (or has no use for it).
bool LeftOutStore::store(const QByteArray& key, bool out) {
  library::Library* lib = library();
  // No library counts as done, so nothing queues up; a key under two bytes has no mode byte for
  // modeOfKey() to read.
  if (!lib || key.size() < 2) return true;
  const qint64 id = key.at(0) == kRecordKey ? lib->idOfRecord(QByteArrayView(key).sliced(1))
                                            : lib->idOfTableRow(modeOfKey(key), cellsOfKey(key));
  if (id == 0) return false;  // not in the library yet: its import is still under way
  if (const common::Failure f = lib->setLeftOut(id, out)) {
    setTrouble(libraryFailureText(f, path_));
    return false;
  }
  // A change that went in clears an earlier trouble; setTrouble() signals just when the text
  // differs.
  setTrouble({});
  return true;
}

void LeftOutStore::importLanded() {
  // erase() gives the next entry, so the iterator is advanced by hand just for changes that stay
  // queued.
  for (auto it = unplaced_.begin(); it != unplaced_.end();)
    if (store(it.key(), it.value())) it = unplaced_.erase(it);
    else ++it;
}

}  // namespace app
