// The one place that knows SQLite beyond plain SQL: opening a connection
// without touching a file that is no library, the pragmas (WAL, busy wait,
// foreign keys, sync), the library's mark and schema version in the file's
// header, a write transaction that takes the lock at once, the online backup
// and the integrity check. The schema and the queries elsewhere are plain SQL.
#pragma once

#include "common/failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace library::sql {

// "PhLb": the file is this program's library.
inline constexpr int32_t kApplicationId = 0x50684C62;

// A failure for an SQLite result code: Locked when busy beyond the wait,
// Write with ENOSPC for a full disk, Corrupt, NotLibrary, else Database with
// SQLite's words.
common::Failure failureOf(sqlite3* db, int rc, const QByteArray& path);

// A prepared statement; steps return SQLite's codes (row(), done()).
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const char* sql, bool persistent = false);
  ~Statement();
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return rc_; }  // 0 when prepared
  void bind(int i, qint64 v);
  void bindReal(int i, double v);
  void bindNull(int i);
  void bindText(int i, const QString& v);  // a null string binds NULL
  void bindBlob(int i, QByteArrayView v);
  int step();
  void reset();
  static bool row(int rc);
  static bool done(int rc);

  bool isNull(int col) const;
  bool isInteger(int col) const;
  qint64 integer(int col) const;
  // One look at the column: false when NULL.
  bool integerIfAny(int col, qint64* v) const;
  double real(int col) const;
  QByteArrayView blob(int col) const;
  QString text(int col) const;

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = 0;
};

// What the file's first bytes say, read before SQLite may touch it.
enum class HeaderKind {
  Empty,        // no bytes: may be made a library
  Ours,         // this program's mark (version says which schema)
  PlainSqlite,  // an SQLite file without a mark, in rollback mode: see whether it has tables
  Foreign,      // another program's SQLite file
  NotDatabase,  // too short, or no SQLite header
  Truncated,    // shorter than its header says
};
struct Header {
  HeaderKind kind = HeaderKind::NotDatabase;
  int version = 0;
};
// withWal: a WAL file lies beside it, which may hold pages the file has not
// yet got (a checkpoint the disk had no room for).
Header readHeader(int fd, bool withWal);

// Opens the connection; readOnly never writes (for a look at a file with no
// mark). The busy wait is set.
common::Failure openConnection(const QByteArray& path, bool create, bool readOnly, int busyWaitMs, sqlite3** db);
void closeConnection(sqlite3* db);
qint64 lastInsertId(sqlite3* db);
qint64 changes(sqlite3* db);  // rows the last statement changed

// Tables the file holds (of any program).
common::Failure tableCount(sqlite3* db, const QByteArray& path, qint64* count);
common::Failure readMark(sqlite3* db, const QByteArray& path, int32_t* applicationId, int* version);
common::Failure writeMark(sqlite3* db, const QByteArray& path, int version);
// WAL, foreign keys, full sync of each commit.
common::Failure configure(sqlite3* db, const QByteArray& path);

// A write transaction that holds the write lock from its start, so two
// writers never deadlock upgrading a read lock.
common::Failure beginWrite(sqlite3* db, const QByteArray& path);
common::Failure beginRead(sqlite3* db, const QByteArray& path);
common::Failure commit(sqlite3* db, const QByteArray& path);
void rollback(sqlite3* db);

common::Failure backup(sqlite3* db, const QByteArray& from, const QByteArray& to, int busyWaitMs);
common::Failure integrityCheck(sqlite3* db, const QByteArray& path);

}  // namespace library::sql
