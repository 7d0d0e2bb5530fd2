/*
 * Wraps one SQLite connection and its file in functions that turn result codes into
 * common::Failure, where an empty Failure means success. readHeader judges a file from its raw
 * bytes without opening a connection; openConnection then makes the handle the other functions
 * take, and configure sets it up. Prepared queries go through Statement, which owns its handle,
 * while fixed commands go through exec. Errors from SQLite calls meet in failureOf, which reads
 * the message from the connection, so it has to run before another call or a close replaces that
 * message.
 */
#include "library/sqlite_adapter.h"

#include "common/log_categories.h"
#include "common/path_parts.h"
#include "common/sys_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace library::sql {

namespace {

// SQLite takes its file names in UTF-8; the program's path bytes are the system's.
QByteArray sqlitePath(const QByteArray& path) {
#ifdef _WIN32
  return QFile::decodeName(path).toUtf8();
#else
  return path;
#endif
}

}  // namespace

common::Failure failureOf(sqlite3* db, int rc, const QByteArray& path) {
  // Connections are opened with extended result codes, so the low byte is taken to get the primary
  // one: 778 (SQLITE_IOERR_WRITE) & 0xFF is 10 (SQLITE_IOERR).
  const int primary = rc & 0xFF;
  const int sys = db ? common::sys::errnoOf(sqlite3_system_errno(db)) : 0;
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return common::Failure(common::Fault::Locked, 0, path);
    case SQLITE_FULL: return common::Failure(common::Fault::Write, ENOSPC, path);
    case SQLITE_CORRUPT: {
      common::Failure f(common::Fault::Corrupt, 0, path);
      if (db) f.detail = QString::fromUtf8(sqlite3_errmsg(db));
      return f;
    }
    case SQLITE_NOTADB: return common::Failure(common::Fault::NotLibrary, 0, path);
    // When the system gave no error number, a plausible one stands in, so that an Open failure
    // still carries a cause.
    case SQLITE_CANTOPEN: return common::Failure(common::Fault::Open, sys ? sys : EACCES, path);
    case SQLITE_READONLY: return common::Failure(common::Fault::Open, sys ? sys : EROFS, path);
    case SQLITE_IOERR:
      if (sys == ENOSPC || sys == EDQUOT) return common::Failure(common::Fault::Write, sys, path);
      if (sys) return common::Failure(common::Fault::Write, sys, path);
      break;
    default: break;
  }
  // Reached by unlisted codes and by I/O errors without a system error number. With no connection
  // the text comes from rc alone, which is more general than the connection's message.
  common::Failure f(common::Fault::Database, 0, path);
  f.detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  return f;
}

// ---- Statement

Statement::Statement(sqlite3* db, const char* sql, bool persistent) {
  // The length -1 reads sql up to its terminating NUL, and the null tail pointer means that only
  // the first statement in the string is compiled.
  rc_ = sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &s_, nullptr);
  if (rc_ != SQLITE_OK) {
    sqlite3_finalize(s_);
    s_ = nullptr;
  }
}
Statement::~Statement() { sqlite3_finalize(s_); }
// The source gives up its handle, so that only one object finalizes it. It keeps its rc_, so
// prepared() on a moved-from object says nothing about whether it still has a statement.
Statement::Statement(Statement&& o) noexcept : s_(o.s_), rc_(o.rc_) { o.s_ = nullptr; }
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    // The statement held so far is finalized first, or its handle would leak; finalizing null does
    // nothing.
    sqlite3_finalize(s_);
    s_ = o.s_;
    rc_ = o.rc_;
    o.s_ = nullptr;
  }
  return *this;
}
void Statement::bind(int i, qint64 v) { sqlite3_bind_int64(s_, i, v); }
void Statement::bindReal(int i, double v) { sqlite3_bind_double(s_, i, v); }
void Statement::bindNull(int i) { sqlite3_bind_null(s_, i); }
void Statement::bindText(int i, const QString& v) {
  if (v.isNull()) return bindNull(i);
  const QByteArray u = v.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, needed because u is destroyed on
  // return.
  sqlite3_bind_text(s_, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}
void Statement::bindBlob(int i, QByteArrayView v) {
  // An empty view binds an empty blob, not NULL.
  sqlite3_bind_blob64(s_, i, v.data() ? v.data() : "", sqlite3_uint64(v.size()), SQLITE_TRANSIENT);
}
// After a failed prepare this returns the prepare error, so a caller that checks only step() still
// sees it. A default-constructed Statement returns 0, which is neither row() nor done().
int Statement::step() { return s_ ? sqlite3_step(s_) : rc_; }
void Statement::reset() {
  if (!s_) return;
  sqlite3_reset(s_);
  // sqlite3_reset keeps the bound values; clearing them makes a parameter left unbound in the next
  // run NULL instead of the previous run's value.
  sqlite3_clear_bindings(s_);
}
bool Statement::row(int rc) { return rc == SQLITE_ROW; }
bool Statement::done(int rc) { return rc == SQLITE_DONE; }
bool Statement::isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
bool Statement::isInteger(int col) const { return sqlite3_column_type(s_, col) == SQLITE_INTEGER; }
qint64 Statement::integer(int col) const { return sqlite3_column_int64(s_, col); }
bool Statement::integerIfAny(int col, qint64* v) const {
  sqlite3_value* value = sqlite3_column_value(s_, col);
  if (sqlite3_value_type(value) == SQLITE_NULL) return false;
  *v = sqlite3_value_int64(value);
  return true;
}
double Statement::real(int col) const { return sqlite3_column_double(s_, col); }
// The view points into SQLite's own memory and holds only until the next step, reset or finalize,
// or a type conversion of the same column. Copy the bytes to keep them longer.
QByteArrayView Statement::blob(int col) const {
  const void* p = sqlite3_column_blob(s_, col);
  return QByteArrayView(static_cast<const char*>(p), sqlite3_column_bytes(s_, col));
}
// The text is fetched before its size because fetching may convert the value to UTF-8, and the
// size must be that of the converted form. NULL gives a null QString, which bindText would bind as
// NULL again.
QString Statement::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  if (!p) return {};
  return QString::fromUtf8(p, sqlite3_column_bytes(s_, col));
}

// ---- The file before SQLite

Header readHeader(int fd, bool withWal) {
  common::sys::Stat st;
  if (!common::sys::fstat(fd, &st)) return {};
  if (st.size == 0) return {HeaderKind::Empty, 0};
  char h8[100];
  // SQLite's header takes 100 bytes, so a shorter file that isn't empty is NotDatabase, the
  // default kind. A failed or short read ends the same way.
  if (st.size < qint64(sizeof h8) || common::sys::readAt(fd, h8, sizeof h8, 0) != qint64(sizeof h8)) return {};
  const auto* h = reinterpret_cast<const unsigned char*>(h8);
  if (std::memcmp(h, "SQLite format 3\0", 16) != 0) return {};
  const auto u32 = [&](int at) { return qFromBigEndian<quint32>(h + at); };
  const quint32 pageSizeField = qFromBigEndian<quint16>(h + 16);
  // 65536 doesn't fit the two-byte field and is stored as 1. The size also feeds the truncation
  // test below: 10 pages of 4096 bytes need a file of at least 40960 bytes.
  const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 1000 & 999 is
  // 992, so 1000 is refused.
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return {};
  // The page count is valid when the change counter matches its "valid for".
  if (!withWal && u32(92) == u32(24) && qint64(u32(28)) * pageSize > st.size) return {HeaderKind::Truncated, 0};
  const auto appId = qint32(u32(68));
  const int version = int(qint32(u32(60)));
  // Tested before the WAL bytes, because the program's own libraries are put in WAL mode by
  // configure and would otherwise be reported as Foreign.
  if (appId == kApplicationId) return {HeaderKind::Ours, version};
  if (appId != 0) return {HeaderKind::Foreign, 0};
  // A WAL file's tables may be in its -wal file: a look would write it.
  if (h[18] == 2 || h[19] == 2) return {HeaderKind::Foreign, 0};
  return {HeaderKind::PlainSqlite, version};
}

common::Failure openConnection(const QByteArray& path, bool create, bool readOnly, int busyWaitMs, sqlite3** db) {
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  // SQLite accepts the create flag only together with read-write, so create has no effect on a
  // read-only open.
  if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
  // One connection is used by one thread at a time.
  flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  *db = nullptr;
  const int rc = sqlite3_open_v2(sqlitePath(path).constData(), db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it holds the error
    // message. The failure is therefore built before the close, and the caller gets a null handle.
    common::Failure f = failureOf(*db, rc, path);
    sqlite3_close_v2(*db);
    *db = nullptr;
    return f;
  }
  sqlite3_busy_timeout(*db, busyWaitMs);
  return {};
}

// With statements still unfinalized, sqlite3_close_v2 puts off the release until the last of them
// is finalized, so a Statement may outlive this call.
void closeConnection(sqlite3* db) { sqlite3_close_v2(db); }
qint64 lastInsertId(sqlite3* db) { return sqlite3_last_insert_rowid(db); }
qint64 changes(sqlite3* db) { return sqlite3_changes64(db); }

namespace {
common::Failure exec(sqlite3* db, const char* sql, const QByteArray& path) {
  // Several statements separated by semicolons run in order and stop at the first error. No
  // message pointer is passed, since failureOf asks the connection for the text.
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? common::Failure() : failureOf(db, rc, path);
}

common::Failure oneInteger(sqlite3* db, const char* sql, const QByteArray& path, qint64* out) {
  Statement s(db, sql);
  if (s.prepared() != SQLITE_OK) return failureOf(db, s.prepared(), path);
  const int rc = s.step();
  // A query that gives no row is a failure too: SQLITE_DONE falls to failureOf's default case.
  // *out is written only on success.
  if (!Statement::row(rc)) return failureOf(db, rc, path);
  *out = s.integer(0);
  return {};
}
}  // namespace

// sqlite_master also lists indexes, views and triggers, so the count covers these as well as
// tables; 0 means an empty schema.
common::Failure tableCount(sqlite3* db, const QByteArray& path, qint64* count) {
  return oneInteger(db, "SELECT count(*) FROM sqlite_master", path, count);
}

common::Failure readMark(sqlite3* db, const QByteArray& path, int32_t* applicationId, int* version) {
  qint64 app = 0, v = 0;
  if (common::Failure f = oneInteger(db, "PRAGMA application_id", path, &app)) return f;
  if (common::Failure f = oneInteger(db, "PRAGMA user_version", path, &v)) return f;
  *applicationId = int32_t(app);
  *version = int(v);
  return {};
}

common::Failure writeMark(sqlite3* db, const QByteArray& path, int version) {
  const QByteArray sql = QByteArray("PRAGMA application_id = ") + QByteArray::number(kApplicationId) +
                         "; PRAGMA user_version = " + QByteArray::number(version);
  return exec(db, sql.constData(), path);
}

common::Failure configure(sqlite3* db, const QByteArray& path) {
  qCDebug(common::lcLibrary) << "WAL, foreign keys, full sync for" << path;
  if (common::Failure f = exec(db, "PRAGMA foreign_keys = ON", path)) return f;
  Statement wal(db, "PRAGMA journal_mode = WAL");
  if (wal.prepared() != SQLITE_OK) return failureOf(db, wal.prepared(), path);
  const int rc = wal.step();
  if (!Statement::row(rc)) return failureOf(db, rc, path);
  // SQLite can decline WAL without an error code: the row then names the mode still in force, such
  // as "delete", so the text has to be compared.
  if (wal.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    common::Failure f(common::Fault::Database, 0, path);
    f.detail = QStringLiteral("the file cannot be put in WAL mode (%1)").arg(wal.text(0));
    return f;
  }
  // A query of a full memory's records reads some 20 MB: mapped, not read
  // page by page, and kept in a larger cache.
  if (common::Failure f = exec(db, "PRAGMA mmap_size = 1073741824; PRAGMA cache_size = -32768", path)) return f;
  // This setting belongs to the connection, not the file, and has to be made again after each
  // open. In WAL mode, FULL syncs the log at every commit.
  return exec(db, "PRAGMA synchronous = FULL", path);
}

common::Failure beginWrite(sqlite3* db, const QByteArray& path) { return exec(db, "BEGIN IMMEDIATE", path); }
// A plain BEGIN takes no lock yet; the snapshot that later reads share starts with the first read.
common::Failure beginRead(sqlite3* db, const QByteArray& path) { return exec(db, "BEGIN", path); }
common::Failure commit(sqlite3* db, const QByteArray& path) { return exec(db, "COMMIT", path); }
void rollback(sqlite3* db) {
  // Some errors, such as a full disk, can make SQLite roll back by itself. Autocommit is then on
  // again and a ROLLBACK would only fail.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

common::Failure backup(sqlite3* db, const QByteArray& from, const QByteArray& to, int busyWaitMs) {
  // A temporary beside the target, renamed over it once whole.
  QByteArray temporary = to + ".XXXXXX";
  const int fd = common::sys::makeTemporary(temporary);
  if (fd < 0) return common::Failure(common::Fault::Open, errno, to);
  ::close(fd);
  sqlite3* dest = nullptr;
  common::Failure failure = openConnection(temporary, false, false, busyWaitMs, &dest);
  if (!failure) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", db, "main");
    if (!b) {
      // sqlite3_backup_init leaves its error in the destination connection, not in the source.
      failure = failureOf(dest, sqlite3_errcode(dest), to);
    } else {
      // Busy while another program writes: go on until the wait is over.
      QDeadlineTimer deadline(busyWaitMs);
      int rc = SQLITE_OK;
      while (true) {
        // Copies up to 1024 pages a call: SQLITE_OK means that more remain, SQLITE_DONE that the
        // copy is complete. Between steps the source is unlocked and others may write, after which
        // SQLite may start the copy over.
        rc = sqlite3_backup_step(b, 1024);
        if (rc == SQLITE_OK) continue;
        // One deadline covers the whole loop, but it is checked only on a busy step: steps that
        // make progress go on past it.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !deadline.hasExpired()) {
          QThread::msleep(20);
          continue;
        }
        break;
      }
      // Needed on success and failure alike, and before dest is closed, since sqlite3_close
      // refuses a connection with an unfinished backup.
      sqlite3_backup_finish(b);
      // Busy is reported against the source path; other errors name the target.
      if (rc != SQLITE_DONE) failure = failureOf(dest, rc, rc == SQLITE_BUSY ? from : to);
    }
  }
  if (dest) {
    // The connection must be closed before the rename, and plain sqlite3_close reports when it
    // could not be. An earlier failure is kept in preference to this one.
    const int rc = sqlite3_close(dest);
    if (!failure && rc != SQLITE_OK) failure = failureOf(nullptr, rc, to);
  }
  if (!failure && !common::sys::replace(temporary, to)) failure = common::Failure(common::Fault::Replace, errno, to);
  if (failure) {
    common::sys::remove(temporary);
    common::sys::remove(temporary + "-journal");
    qCDebug(common::lcLibrary) << "backup to" << to << "failed:" << failure.reason();
    return failure;
  }
  // The rename itself made durable.
  common::sys::syncFolder(common::folderOf(to));
  qCDebug(common::lcLibrary) << "backup written to" << to;
  return {};
}

common::Failure integrityCheck(sqlite3* db, const QByteArray& path) {
  Statement s(db, "PRAGMA integrity_check");
  if (s.prepared() != SQLITE_OK) return failureOf(db, s.prepared(), path);
  const int rc = s.step();
  if (!Statement::row(rc)) return failureOf(db, rc, path);
  const QString first = s.text(0);
  if (first == QLatin1String("ok")) return {};
  common::Failure f(common::Fault::Corrupt, 0, path);
  f.detail = first;
  qCDebug(common::lcLibrary) << "integrity check of" << path << "failed:" << first;
  return f;
}

}  // namespace library::sql
