// The measurement library: its schema, the imports and the queries, in plain
// SQL. SQLite's own parts (pragmas, the file's mark, backup, check) are in
// sqlite_adapter.
//
// A record's 64 bytes are not stored again: each record points into the
// compressed image of the import that first held it (first_import, slot),
// and is found by a 64-bit hash of its bytes, checked against those bytes.
// Its typed values are scaled integers (the table's decimals); a value that
// no such integer holds goes to odd_values.
#include "library/library.h"

#include "common/gb_text.h"
#include "common/log_categories.h"
#include "common/sys_file.h"
#include "download/cell_text.h"
#include "download/results_table.h"
#include "download/stored_record.h"
#include "library/sqlite_adapter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace library {

namespace {

using common::Failure;
using common::Fault;
using download::PathMode;
using download::Quantity;
using sql::Statement;

// held.id: the import's id times 2^32 plus the record's place in it, so the
// rows of one import lie together in the instrument's order.
constexpr int kPlaceBits = 32;
// Records between two progress calls: an import of 2500 reports 1024 and 2048 from its loop, then
// 2500 after the commit.
constexpr int kProgressEvery = 1024;
// zlib's fastest level: a full memory packs to about a tenth in a fraction
// of the time the default level takes.
constexpr int kCompressLevel = 1;

// records.kind
constexpr int kOpenFlag = 1;    // the record's open-path flag
// A record can carry both path flags; its kind then holds 1 + 2 = 3, and importImage stores the
// values of both tables with it.
constexpr int kClosedFlag = 2;  // its closed-path flag
constexpr int kExcluded = 4;    // excluded: shown in neither table
// Such a row has no slot, and its kind also holds the bit of its table's mode: 9 for open path, 10
// for closed path.
constexpr int kTableRow = 8;    // a CSV table's row (cells in table_rows)
constexpr int kOddValues = 16;  // some values are in odd_values

int modeBit(PathMode m) { return m == PathMode::OpenPath ? kOpenFlag : kClosedFlag; }

// Entry q describes Measurement::values[q].
struct QuantityColumn {
  const char* name;
  double scale;  // the table's decimals
};
// The order here fixes the parameters insert binds, the columns find reads and the quantity
// numbers kept in odd_values, so entries cannot be reordered without misreading odd values already
// stored. The same holds for a scale: 1234 in pn means 12.34 only while its scale is 100.
constexpr std::array<QuantityColumn, download::kQuantityCount> kQuantityColumns{{
    {"flow", 100},
    {"chamber_volume", 100},
    {"leaf_area", 100},
    {"pressure", 1000},
    {"par", 1},
    {"delta_t", 1},
    {"co2i", 1},
    {"co2o", 1},
    {"rhi", 10},
    {"rho", 10},
    {"ta", 10},
    {"tleaf", 10},
    {"pn", 100},
    {"tr", 100},
    {"gs", 100},
    {"ci", 10},
}};
// find blanks the quantities that the shown mode does not have; importImage uses the closed-path
// list to complete a record that carries both flags.
constexpr std::array<Quantity, 4> kOpenOnly{Quantity::Flow, Quantity::Tleaf, Quantity::Gs, Quantity::Ci};
constexpr std::array<Quantity, 2> kClosedOnly{Quantity::ChamberVolume, Quantity::DeltaT};

// The few records marked left out, found without a pass over all of them
// (left_out in it too, so the index alone answers). Libraries made before it
// get it when opened: a plain index, which older builds of the same schema
// keep up by themselves.
constexpr char kLeftOutIndex[] =
    "CREATE INDEX IF NOT EXISTS records_left_out ON records(left_out, hash, kind) WHERE left_out <> 0";

// Library::open runs these in order inside one transaction, so a library has the whole schema or
// none of it. records holds each distinct record or table row once; held has one row for each
// place in an import and points to the record there, so a record that comes again costs one held
// row. raws has a row for image imports alone, and slot is null for table rows. hash has a plain
// index, not a unique one, because different bytes may share a hash.
const char* const kSchema[] = {
    "CREATE TABLE imports ("
    " id INTEGER PRIMARY KEY,"
    " at_ms INTEGER NOT NULL,"
    " source_kind INTEGER NOT NULL,"
    " serial TEXT,"
    " device_path TEXT,"
    " file_path TEXT,"
    " file_size INTEGER,"
    " records INTEGER NOT NULL,"
    " new_records INTEGER NOT NULL)",
    "CREATE TABLE raws ("
    " import_id INTEGER PRIMARY KEY REFERENCES imports(id),"
    " bytes BLOB NOT NULL)",
    "CREATE TABLE names ("
    " id INTEGER PRIMARY KEY,"
    " bytes BLOB NOT NULL,"
    " utf8 INTEGER NOT NULL)",
    "CREATE UNIQUE INDEX names_bytes ON names(bytes, utf8)",
    "CREATE TABLE records ("
    " id INTEGER PRIMARY KEY,"
    " hash INTEGER NOT NULL,"
    " kind INTEGER NOT NULL,"
    " first_import INTEGER NOT NULL REFERENCES imports(id),"
    " slot INTEGER,"
    " name_id INTEGER REFERENCES names(id),"
    " file_number INTEGER,"
    " taken INTEGER,"
    " flow INTEGER, chamber_volume INTEGER, leaf_area INTEGER, pressure INTEGER, par INTEGER, delta_t INTEGER,"
    " co2i INTEGER, co2o INTEGER, rhi INTEGER, rho INTEGER, ta INTEGER, tleaf INTEGER,"
    " pn INTEGER, tr INTEGER, gs INTEGER, ci INTEGER,"
    " remark TEXT,"
    " left_out INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX records_hash ON records(hash)",
    "CREATE INDEX records_taken ON records(taken)",
    kLeftOutIndex,
    "CREATE TABLE odd_values ("
    " record_id INTEGER NOT NULL REFERENCES records(id),"
    " quantity INTEGER NOT NULL,"
    " value REAL NOT NULL,"
    " PRIMARY KEY (record_id, quantity))",
    "CREATE TABLE table_rows ("
    " record_id INTEGER PRIMARY KEY REFERENCES records(id),"
    " cells BLOB NOT NULL)",
    "CREATE TABLE held ("
    " id INTEGER PRIMARY KEY,"
    " record_id INTEGER NOT NULL REFERENCES records(id))",
};

// The kCol constants below give the places of these columns, so a column added, removed or moved
// here must be followed there. The prefix is the table alias with its dot: "r." gives "r.id,
// r.kind" and so on.
QByteArray recordColumns(const char* prefix) {
  QByteArray s;
  for (const char* c : {"id", "kind", "first_import", "slot", "name_id", "file_number", "taken"})
    s += prefix + QByteArray(c) + ", ";
  for (const QuantityColumn& q : kQuantityColumns) s += prefix + QByteArray(q.name) + ", ";
  s += prefix + QByteArray("remark, ") + prefix + QByteArray("left_out");
  return s;
}
// Column places of recordColumns().
constexpr int kColId = 0, kColKind = 1, kColFirstImport = 2, kColSlot = 3, kColName = 4, kColNumber = 5, kColTaken = 6,
              kColQuantity = 7, kColRemark = kColQuantity + int(download::kQuantityCount), kColLeftOut = kColRemark + 1;

// A stable 64-bit hash (the same in every process and on every machine).
uint64_t mix(uint64_t x) {
  // Each step can be undone, so two different inputs never give the same output. The results are
  // stored in records.hash: with any constant or shift changed, records already in a library would
  // no longer be found and would be stored again.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}
// Takes eight bytes at a time, read as little-endian on every machine, and starts from a value
// that includes the length. A 64-byte record is eight rounds with no tail. An equal hash only
// makes a candidate: the importers and the lookups compare the bytes before they call two records
// the same.
qint64 hashBytes(const char* p, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) h = mix(h ^ qFromLittleEndian<quint64>(p + i));
  if (i < n) {
    // One to seven bytes are left here, so the top byte of the padded word is zero and the count
    // shifted into it overlaps no data. The count tells a tail that ends in zero bytes from the
    // padding.
    uchar tail[8] = {};
    std::memcpy(tail, p + i, n - i);
    h = mix(h ^ qFromLittleEndian<quint64>(tail) ^ (uint64_t(n - i) << 56));
  }
  return qint64(h);
}

// A table row's cells as text, each its UTF-8 length (4 bytes) then its bytes.
QByteArray packCells(const QStringList& cells) {
  // The lengths keep cell borders distinct: "ab" and "c" pack differently from "a" and "bc". The
  // cells "ab" and "" become 02 00 00 00 61 62 00 00 00 00. These bytes are both stored in
  // table_rows and hashed, so a change of format would stop old rows from matching.
  QByteArray out;
  for (const QString& c : cells) {
    const QByteArray u = c.toUtf8();
    uchar len[4];
    qToLittleEndian<quint32>(quint32(u.size()), len);
    out.append(reinterpret_cast<const char*>(len), 4);
    out.append(u);
  }
  return out;
}
// Undoes packCells. The result is false when the data ends inside a length or a cell, or when the
// number of cells is not kGridColumns; the list may then be partly filled.
bool unpackCells(QByteArrayView packed, QStringList* cells) {
  cells->clear();
  qsizetype at = 0;
  while (at < packed.size()) {
    if (packed.size() - at < 4) return false;
    const quint32 n = qFromLittleEndian<quint32>(packed.data() + at);
    at += 4;
    // Compared with what is left before the position moves, so a length that is too large cannot
    // carry the reading past the end.
    if (quint64(packed.size() - at) < n) return false;
    cells->append(QString::fromUtf8(packed.data() + at, qsizetype(n)));
    at += qsizetype(n);
  }
  return cells->size() == download::kGridColumns;
}
// The mode's letter goes in front, so the same cells in an open-path and a closed-path table hash
// differently and are kept as two records.
qint64 tableRowHashOf(PathMode mode, const QByteArray& packed) {
  QByteArray key;
  key.reserve(packed.size() + 1);
  key.append(char(mode == PathMode::OpenPath ? 'O' : 'C'));
  key.append(packed);
  return hashBytes(key.constData(), size_t(key.size()));
}

// A value as its scaled integer, or false when no such integer holds it exactly.
bool scaled(double v, double scale, qint64* k) {
  // With scale 100, 12.34 rounds to 1234, and 1234 / 100 gives 12.34 back, so 1234 is stored.
  // 0.125 gives 12.5, which rounds to 13, and 0.13 is not 0.125, so the result is false and insert
  // puts the value in odd_values.
  const double r = std::round(v * scale);
  // The limit is 2^53, below which a double holds every integer exactly. The test is written as a
  // negated "less than" so that NaN and infinity fail it too.
  if (!(std::fabs(r) < 9007199254740992.0) || r / scale != v) return false;
  *k = qint64(r);
  return true;
}

// Stored times and the filter's bounds both pass through here, so they compare as clock readings:
// 08:30 in any zone becomes the seconds of 08:30 UTC.
qint64 secsOf(const QDateTime& t) {
  // The instrument's clock as it reads, whatever zone the caller's time is in.
  return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

Failure corrupt(const QByteArray& path, const QString& what) {
  Failure f(Fault::Corrupt, 0, path);
  f.detail = what;
  return f;
}

}  // namespace

// Only names the file; Library::open makes the folder when it is missing.
QString defaultLibraryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/library.sqlite");
}

// What the library's methods share: the one connection, and the statement and unpacked images that
// idOfRecord keeps between calls.
struct Library::Impl {
  QString path;
  QByteArray nativePath;
  sqlite3* db = nullptr;
  ~Impl() {
    // The statement belongs to the connection and has to be gone before it closes. Left to itself,
    // the member would be destroyed after this body, too late.
    recordByHash.reset();
    sql::closeConnection(db);
  }

  Failure fail(int rc) const { return sql::failureOf(db, rc, nativePath); }

  // A library made before the left-out index gets it; one that cannot take
  // it now (another program writing) is searched without it.
  void addLeftOutIndex() {
    // Looks first, so a library that has the index is not asked for a write each time it is
    // opened.
    Statement look(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'records_left_out'");
    // A look that fails ends here like an index that is present. Nothing is reported to open,
    // because the index only makes leftOutMarks faster.
    if (look.prepared() || !Statement::row(look.step()) || look.integer(0) > 0) return;
    // Lets the finished query go before the index is made.
    look = {};
    Statement make(db, kLeftOutIndex);
    const int rc = make.prepared() ? make.prepared() : make.step();
    if (!Statement::done(rc)) qCDebug(common::lcLibrary) << "left-out index not made:" << fail(rc).reason();
    else qCDebug(common::lcLibrary) << "left-out index made";
  }

  // One record's column changed; a record the library does not hold is a failure.
  template <class Bind>
  Failure updateRecord(const char* text, qint64 recordId, Bind&& bindValue) {
    Statement s(db, text);
    if (s.prepared()) return fail(s.prepared());
    // The caller's function fills parameter 1; every text passed in must have the record's id as
    // parameter 2.
    bindValue(s);
    s.bind(2, recordId);
    const int rc = s.step();
    if (!Statement::done(rc)) return fail(rc);
    // SQLite counts a row that matches the WHERE as changed even when the new value equals the old
    // one. Zero therefore means that no record has this id, and setting the same remark twice is
    // no failure.
    if (sql::changes(db) == 0) {
      Failure f(Fault::Database, 0, nativePath);
      f.detail = QStringLiteral("no record %1 in the library").arg(recordId);
      return f;
    }
    return {};
  }

  // Decompressed images by import, for the 64 bytes of the records they first held.
  struct RawCache {
    // The key is the import's id. recordBytes returns pointers into these arrays, so clearing the
    // map ends the use of such pointers.
    std::unordered_map<qint64, QByteArray> raws;
  };
  RawCache lookupCache;  // idOfRecord's
  // Prepared at the first idOfRecord call and used again by later ones. idOfRecord resets it
  // before it returns, so no read stays open between calls.
  std::optional<Statement> recordByHash;
  // The record's 64 bytes, or null with failure set.
  const uint8_t* recordBytes(RawCache& cache, qint64 importId, qint64 slot, Failure* failure) const {
    // Unpacks an import's image at the first request and serves later ones from the cache. The
    // pointer returned stays good as long as the cache keeps the entry.
    auto it = cache.raws.find(importId);
    if (it == cache.raws.end()) {
      QByteArray bytes;
      if (Failure f = loadRaw(importId, &bytes)) {
        *failure = f;
        return nullptr;
      }
      it = cache.raws.emplace(importId, std::move(bytes)).first;
    }
    const QByteArray& raw = it->second;
    // A slot counts 64-byte steps from the start of the image: slot 3 is bytes 192 to 255, so the
    // image must have at least 256.
    if (slot < 0 || (slot + 1) * qint64(download::kRecordSize) > raw.size()) {
      *failure = corrupt(nativePath, QStringLiteral("a record lies outside its import's bytes"));
      return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(raw.constData()) + slot * qint64(download::kRecordSize);
  }

  Failure loadRaw(qint64 importId, QByteArray* out) const {
    // A missing row counts as corruption, because callers come here for an import that must have
    // an image. Library::raw, where a table import is an ordinary case, asks for the row first.
    Statement s(db, "SELECT bytes FROM raws WHERE import_id = ?");
    if (s.prepared()) return fail(s.prepared());
    s.bind(1, importId);
    const int rc = s.step();
    if (Statement::done(rc)) return corrupt(nativePath, QStringLiteral("an import's bytes are missing"));
    if (!Statement::row(rc)) return fail(rc);
    const QByteArrayView packed = s.blob(0);
    // importImage stores an empty image without running it through qCompress, so there is no
    // length prefix to read and nothing to unpack.
    if (packed.isEmpty()) {
      out->clear();
      return {};
    }
    *out = qUncompress(reinterpret_cast<const uchar*>(packed.data()), packed.size());
    // qCompress keeps the length in its first four bytes: only an empty image unpacks to nothing.
    if (out->isEmpty() && qFromBigEndian<quint32>(packed.data()) != 0)
      return corrupt(nativePath, QStringLiteral("an import's bytes cannot be unpacked"));
    return {};
  }

  // The name's id, made when new.
  struct Names {
    // The leading digit keeps equal bytes in the two encodings apart, just as the unique index on
    // bytes and utf8 does.
    QHash<QByteArray, qint64> ids;  // (utf8 ? '1' : '0') + bytes
  };
  // Runs once for each import, inside its write transaction. No other connection can add a name
  // before the commit, so the map stays complete and nameId needs no query.
  Failure loadNames(Names* names) const {
    Statement s(db, "SELECT id, bytes, utf8 FROM names");
    if (s.prepared()) return fail(s.prepared());
    int rc;
    while (Statement::row(rc = s.step()))
      names->ids.insert((s.integer(2) ? '1' : '0') + s.blob(1).toByteArray(), s.integer(0));
    return Statement::done(rc) ? Failure() : fail(rc);
  }
  // Only a name missing from the map is inserted. insert is the import's prepared statement, reset
  // here for use again.
  Failure nameId(Names* names, Statement& insert, const QByteArray& bytes, bool utf8, qint64* id) const {
    const QByteArray key = (utf8 ? '1' : '0') + bytes;
    const auto it = names->ids.constFind(key);
    if (it != names->ids.constEnd()) {
      *id = *it;
      return {};
    }
    insert.reset();
    insert.bindBlob(1, bytes);
    insert.bind(2, utf8 ? 1 : 0);
    const int rc = insert.step();
    if (!Statement::done(rc)) return fail(rc);
    *id = sql::lastInsertId(db);
    // The next record with the same name finds its id here. If the import is rolled back, the map
    // goes with the Import object, so no id outlives its row.
    names->ids.insert(key, *id);
    return {};
  }

  // The work of one import, shared by images and tables.
  class Import {
   public:
    // The order is begin, then for each record insert when it is new and hold in any case, then
    // finish.
    explicit Import(Impl& d) : d_(d) {}
    // open_ is true from a successful beginWrite to a successful commit, so an importer that
    // returns early on an error undoes the whole import.
    ~Import() {
      if (open_) sql::rollback(d_.db);
    }
    // packed is the compressed image, or null for a table, which then gets no row in raws.
    Failure begin(const ImportSource& source, const QDateTime& when, qint64 records, const QByteArray* packed);
    // A new record with its values; *id set.
    Failure insert(qint64 hash, int kind, std::optional<qint64> slot, const download::Measurement& m, qint64* id);
    // place is the record's position in the import, counted from 0, and must fit in 32 bits. A
    // record that is known already is held too.
    Failure hold(qint64 place, qint64 recordId);
    // Stores the count of new records and commits. After a failure the destructor still rolls
    // back.
    Failure finish(qint64 newRecords);
    qint64 id() const { return importId_; }
    Impl& d_;
    // Prepared by the importer itself, since images and tables search with different queries;
    // finish lets it go along with the private statements.
    Statement byHash;

   private:
    Statement insertRecord_, insertHeld_, insertName_, insertOdd_;
    Names names_;
    qint64 importId_ = 0;
    bool open_ = false;
  };
};

Failure Library::Impl::Import::begin(const ImportSource& source, const QDateTime& when, qint64 records,
                                     const QByteArray* packed) {
  // The write transaction comes before every read of the import, so the names and records it
  // compares with cannot change until it commits.
  if (Failure f = sql::beginWrite(d_.db, d_.nativePath)) return f;
  open_ = true;
  // new_records starts at 0: the number is known only after every record has been looked up, and
  // finish fills it in.
  Statement ins(d_.db,
                "INSERT INTO imports (at_ms, source_kind, serial, device_path, file_path, file_size, records, "
                "new_records) VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
  if (ins.prepared()) return d_.fail(ins.prepared());
  ins.bind(1, when.toMSecsSinceEpoch());
  ins.bind(2, qint64(source.kind));
  // Empty texts are handed on as a null QString, so a source with an empty string and one with a
  // null string are stored alike.
  ins.bindText(3, source.serial.isEmpty() ? QString() : source.serial);
  ins.bindText(4, source.devicePath.isEmpty() ? QString() : source.devicePath);
  ins.bindText(5, source.filePath.isEmpty() ? QString() : source.filePath);
  // A negative size means that none is known. The parameter stays unbound, which SQLite stores as
  // NULL, and imports() gives -1 back for it.
  if (source.fileSize >= 0) ins.bind(6, source.fileSize);
  ins.bind(7, records);
  int rc = ins.step();
  if (!Statement::done(rc)) return d_.fail(rc);
  // Read at once, because the next insert on this connection replaces it. It is the upper half of
  // every held id of this import.
  importId_ = sql::lastInsertId(d_.db);
  if (packed) {
    Statement raw(d_.db, "INSERT INTO raws (import_id, bytes) VALUES (?, ?)");
    if (raw.prepared()) return d_.fail(raw.prepared());
    raw.bind(1, importId_);
    raw.bindBlob(2, *packed);
    rc = raw.step();
    if (!Statement::done(rc)) return d_.fail(rc);
  }
  if (Failure f = d_.loadNames(&names_)) return f;
  // The columns come from kQuantityColumns, so quantity q is parameter 8 + q, after the seven
  // fixed ones. insert relies on this.
  QByteArray sql = "INSERT INTO records (hash, kind, first_import, slot, name_id, file_number, taken";
  for (const QuantityColumn& q : kQuantityColumns) sql += QByteArray(", ") + q.name;
  sql += ") VALUES (?, ?, ?, ?, ?, ?, ?";
  for (size_t i = 0; i < kQuantityColumns.size(); ++i) sql += ", ?";
  sql += ")";
  insertRecord_ = Statement(d_.db, sql.constData(), true);
  insertHeld_ = Statement(d_.db, "INSERT INTO held (id, record_id) VALUES (?, ?)", true);
  insertName_ = Statement(d_.db, "INSERT INTO names (bytes, utf8) VALUES (?, ?)");
  insertOdd_ = Statement(d_.db, "INSERT INTO odd_values (record_id, quantity, value) VALUES (?, ?, ?)");
  // Checked together here, so insert and hold can step the statements without a check of their
  // own.
  for (const Statement* s : {&insertRecord_, &insertHeld_, &insertName_, &insertOdd_})
    if (s->prepared()) return d_.fail(s->prepared());
  return {};
}

Failure Library::Impl::Import::insert(qint64 hash, int kind, std::optional<qint64> slot, const download::Measurement& m,
                                      qint64* id) {
  // The name comes first because the record's row needs its id. An empty name is handled like any
  // other and gets an id too.
  qint64 name = 0;
  if (Failure f = d_.nameId(&names_, insertName_, m.name, m.nameUtf8, &name)) return f;
  std::array<qint64, download::kQuantityCount> ints{};
  std::array<bool, download::kQuantityCount> isInt{}, odd{};
  bool anyOdd = false;
  for (size_t q = 0; q < download::kQuantityCount; ++q) {
    const double v = m.values[q];
    // NaN stands for a quantity without a value. It gets neither an integer nor a row in
    // odd_values, so its column stays NULL.
    if (std::isnan(v)) continue;
    isInt[q] = scaled(v, kQuantityColumns[q].scale, &ints[q]);
    odd[q] = !isInt[q];
    anyOdd = anyOdd || odd[q];
  }
  Statement& s = insertRecord_;
  // The slot, the file number, the time and the quantities are bound only when they have a value.
  // This needs the earlier record's bindings gone after the reset; otherwise its values would be
  // stored with this record.
  s.reset();
  s.bind(1, hash);
  // The bit tells find to look in odd_values, so records without such values are spared that
  // query.
  s.bind(2, kind | (anyOdd ? kOddValues : 0));
  s.bind(3, importId_);
  if (slot) s.bind(4, *slot);
  s.bind(5, name);
  // A negative file number means none and is stored as NULL; find turns it back into -1.
  if (m.fileNumber >= 0) s.bind(6, m.fileNumber);
  if (m.time.isValid()) s.bind(7, secsOf(m.time));
  for (size_t q = 0; q < download::kQuantityCount; ++q)
    if (isInt[q]) s.bind(8 + int(q), ints[q]);
  int rc = s.step();
  if (!Statement::done(rc)) return d_.fail(rc);
  *id = sql::lastInsertId(d_.db);
  // These rows refer to the record, so they wait for its id. A value 0.125 at scale 100 leaves its
  // column NULL and is kept here as the real number, under its quantity's index.
  if (anyOdd) {
    for (size_t q = 0; q < download::kQuantityCount; ++q) {
      if (!odd[q]) continue;
      insertOdd_.reset();
      insertOdd_.bind(1, *id);
      insertOdd_.bind(2, qint64(q));
      insertOdd_.bindReal(3, m.values[q]);
      rc = insertOdd_.step();
      if (!Statement::done(rc)) return d_.fail(rc);
    }
  }
  return {};
}

Failure Library::Impl::Import::hold(qint64 place, qint64 recordId) {
  insertHeld_.reset();
  // Import 3 and place 5 give 3 x 4294967296 + 5 = 12884901893. The primary key thus sorts by
  // import and then by place, and find gets one import's records from a range of ids. A place of
  // 2^32 or more would run into the import's half.
  insertHeld_.bind(1, (importId_ << kPlaceBits) | place);
  insertHeld_.bind(2, recordId);
  const int rc = insertHeld_.step();
  return Statement::done(rc) ? Failure() : d_.fail(rc);
}

// The new_records written here become visible to others together with the records, since they
// share the transaction.
Failure Library::Impl::Import::finish(qint64 newRecords) {
  Statement s(d_.db, "UPDATE imports SET new_records = ? WHERE id = ?");
  if (s.prepared()) return d_.fail(s.prepared());
  s.bind(1, newRecords);
  s.bind(2, importId_);
  const int rc = s.step();
  if (!Statement::done(rc)) return d_.fail(rc);
  // The statements let go before the commit.
  insertRecord_ = {};
  insertHeld_ = {};
  insertName_ = {};
  insertOdd_ = {};
  byHash = {};
  if (Failure f = sql::commit(d_.db, d_.nativePath)) return f;
  // Cleared only once the commit has succeeded: after a failed commit the destructor still has a
  // transaction to roll back.
  open_ = false;
  return {};
}

Library::Library(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Library::~Library() = default;

QString Library::path() const { return d_->path; }

// Goes from the cheapest look to the firmest. The path, the kind of file and its header are
// checked without SQLite, then the folder; after that the connection is opened, the schema is made
// if the file has no mark, and the version is checked. Each refusal goes through refuse and
// returns a failure and no library; a connection opened by then closes with the Impl.
Library::Opened Library::open(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // Adds the path to a failure that came without one, so the caller can name the file.
  const auto refuse = [&](Failure f) {
    if (f.path.isEmpty()) f.path = native;
    qCDebug(common::lcLibrary) << "library" << path << "refused:" << int(f.fault) << f.reason();
    return Opened{nullptr, std::move(f)};
  };
  const QString folder = QFileInfo(path).absolutePath();
  common::sys::Stat st;
  bool missing = false;
  if (!common::sys::stat(native, &st)) {
    // Only "no such file" leads to a new library. Another error, such as a folder that may not be
    // searched, says nothing about whether the file exists, so it is refused.
    if (errno != ENOENT) return refuse(Failure(Fault::Open, errno, native));
    missing = true;
    if (!QDir().mkpath(folder)) return refuse(Failure(Fault::Open, errno ? errno : EACCES, native));
  }
  // A missing file keeps this Empty value, skips the checks of existing files and reaches the step
  // that makes the schema.
  sql::Header header{sql::HeaderKind::Empty, 0};
  if (!missing) {
    // Looked at before SQLite opens it: a FIFO is never waited on, a file
    // that is no library never gets a journal or a WAL.
    const int fd = common::sys::open(native, O_RDWR | common::sys::kNoWait);
    if (fd < 0) return refuse(Failure(Fault::Open, errno, native));
    common::sys::Stat fst;
    // Asked of the open descriptor rather than the path, so the answer is about the very file
    // whose header is read next.
    if (!common::sys::fstat(fd, &fst) || fst.kind != common::sys::Kind::Regular) {
      ::close(fd);
      return refuse(Failure(Fault::NotRegular, 0, native));
    }
    common::sys::Stat wal;
    // While the WAL holds data, the newest pages may not be in the main file yet, so readHeader is
    // told about it.
    const bool withWal = common::sys::stat(native + "-wal", &wal) && wal.size > 0;
    header = sql::readHeader(fd, withWal);
    ::close(fd);
    // An empty file and an SQLite file without a mark go on: the first gets the schema, the second
    // must first prove to hold no tables. A library with a newer version is turned away before
    // SQLite touches it.
    switch (header.kind) {
      case sql::HeaderKind::NotDatabase:
      case sql::HeaderKind::Foreign: return refuse(Failure(Fault::NotLibrary, 0, native));
      case sql::HeaderKind::Truncated:
        return refuse(corrupt(native, QStringLiteral("the file is shorter than its header says")));
      case sql::HeaderKind::Ours:
        if (header.version > kSchemaVersion) return refuse(Failure(Fault::NewerLibrary, 0, native, header.version));
        break;
      case sql::HeaderKind::Empty:
      case sql::HeaderKind::PlainSqlite: break;
    }
  }
  // The WAL and its index are made beside the file.
  if (!common::sys::canMakeFilesIn(QFile::encodeName(folder))) return refuse(Failure(Fault::Open, errno, native));

  auto d = std::make_unique<Impl>();
  d->path = path;
  d->nativePath = native;
  if (header.kind == sql::HeaderKind::PlainSqlite) {
    // An SQLite file without a mark becomes a library only when it holds nothing.
    sqlite3* look = nullptr;
    // A connection for this count alone, closed again before the library's own is opened.
    if (Failure f = sql::openConnection(native, false, true, kBusyWaitMs, &look)) return refuse(f);
    qint64 tables = 0;
    Failure f = sql::tableCount(look, native, &tables);
    sql::closeConnection(look);
    // A damaged file is reported as damaged; any other failure to count means it cannot be taken
    // for a library.
    if (f) return refuse(f.fault == Fault::Corrupt ? f : Failure(Fault::NotLibrary, 0, native));
    if (tables > 0) return refuse(Failure(Fault::NotLibrary, 0, native));
  }
  if (Failure f = sql::openConnection(native, missing, false, kBusyWaitMs, &d->db)) return refuse(f);
  int32_t appId = 0;
  int version = 0;
  if (Failure f = sql::readMark(d->db, native, &appId, &version)) return refuse(f);
  if (appId != sql::kApplicationId) {
    // Made here, in one transaction (a second program making it at the same
    // time waits, then finds it made).
    if (Failure f = sql::beginWrite(d->db, native)) return refuse(f);
    qint64 tables = 0;
    // The first reading was made without the lock and may be out of date. When another program has
    // made the library meanwhile, the mark matches now, the schema is skipped and an empty
    // transaction is committed.
    Failure f = sql::readMark(d->db, native, &appId, &version);
    if (!f && appId != sql::kApplicationId) {
      // Counted again under the lock, since tables may have been added after the earlier look.
      f = sql::tableCount(d->db, native, &tables);
      if (!f && tables > 0) f = Failure(Fault::NotLibrary, 0, native);
      // The first failure ends the loop, and the mark and the commit are then passed over as well.
      for (const char* statement : kSchema) {
        if (f) break;
        Statement s(d->db, statement);
        const int rc = s.prepared() ? s.prepared() : s.step();
        if (!Statement::done(rc)) f = d->fail(rc);
      }
      // Written in the same transaction as the tables, so a file never has the mark without the
      // schema, even if the process ends in between.
      if (!f) f = sql::writeMark(d->db, native, kSchemaVersion);
      if (!f) qCDebug(common::lcLibrary) << "library made in" << path;
    }
    if (!f) f = sql::commit(d->db, native);
    if (f) {
      sql::rollback(d->db);
      return refuse(f);
    }
    appId = sql::kApplicationId;
    version = kSchemaVersion;
  }
  if (version > kSchemaVersion) return refuse(Failure(Fault::NewerLibrary, 0, native, version));
  // The file has the library's mark but a version number that no library starts with, so its
  // tables cannot be relied on.
  if (version < 1) {
    Failure f(Fault::Database, 0, native);
    f.detail = QStringLiteral("unknown library version %1").arg(version);
    return refuse(f);
  }
  if (Failure f = sql::configure(d->db, native)) return refuse(f);
  // A library made just now has the index from its schema; the look finds it and nothing is
  // written.
  d->addLeftOutIndex();
  qCDebug(common::lcLibrary) << "library opened:" << path;
  return Opened{std::unique_ptr<Library>(new Library(std::move(d))), {}};
}

// Stores one downloaded image in a single transaction. The walk lists the record slots, and each
// record is then looked up by hash and bytes: a known one keeps its id, a new one is inserted, and
// both get a row in held. An early return on an error rolls everything back and gives an outcome
// with the failure alone.
ImportOutcome Library::importImage(const ImportSource& source, QByteArrayView raw,
                                   const std::function<void(qint64 done)>& progress, const QDateTime& when) {
  QElapsedTimer timer;
  timer.start();
  ImportOutcome out;
  const auto* buffer = reinterpret_cast<const uint8_t*>(raw.data());
  std::vector<uint32_t> slots;
  download::WalkRecordSlots(
      buffer, size_t(raw.size()),
      [&](const download::StoredRecord& r) {
        // The walk moves in steps of 64 and 256, so each record lies at a multiple of 64 and the
        // division is exact. A record behind a skip block at the start is slot 4, and the one
        // after it slot 5.
        slots.push_back(uint32_t(size_t(r.bytes() - buffer) / download::kRecordSize));
      },
      [] {});
  // Packed before the write lock is taken: another program waits less.
  const QByteArray packed =
      raw.isEmpty() ? QByteArray() : qCompress(reinterpret_cast<const uchar*>(raw.data()), raw.size(), kCompressLevel);

  Impl::Import im(*d_);
  const auto fail = [&](Failure f) {
    qCDebug(common::lcLibrary) << "import abandoned:" << f.reason();
    out = ImportOutcome{std::move(f)};
    return out;
  };
  if (Failure f = im.begin(source, when, qint64(slots.size()), &packed)) return fail(f);
  // Belongs to this call, so images unpacked for comparison are freed when it ends. The entry for
  // the import itself points to raw without copying, which works because raw outlives the cache.
  Impl::RawCache cache;
  // This import's own records are compared with the bytes at hand.
  cache.raws.emplace(im.id(), QByteArray::fromRawData(raw.data(), raw.size()));
  im.byHash = Statement(d_->db, "SELECT id, kind, first_import, slot FROM records WHERE hash = ?", true);
  if (im.byHash.prepared()) return fail(d_->fail(im.byHash.prepared()));

  qint64 fresh = 0;
  for (size_t place = 0; place < slots.size(); ++place) {
    const uint8_t* bytes = buffer + size_t(slots[place]) * download::kRecordSize;
    const qint64 hash = hashBytes(reinterpret_cast<const char*>(bytes), download::kRecordSize);
    qint64 id = 0;
    im.byHash.reset();
    im.byHash.bind(1, hash);
    int rc;
    // Several records may share the hash, so the search goes on until the bytes agree as well. The
    // records inserted earlier in this import are found too, so a record that comes twice in one
    // image is stored once.
    while (!id && Statement::row(rc = im.byHash.step())) {
      // A table row's hash covers its text and it has no slot, so there are no 64 bytes to compare
      // with.
      if (im.byHash.integer(1) & kTableRow || im.byHash.isNull(3)) continue;
      Failure f;
      const uint8_t* seen = d_->recordBytes(cache, im.byHash.integer(2), im.byHash.integer(3), &f);
      if (!seen) return fail(f);
      if (std::memcmp(seen, bytes, download::kRecordSize) == 0) id = im.byHash.integer(0);
    }
    // Looked at only without a match: a match leaves rc at "row", while a search that ran to its
    // end must say "done".
    if (!id && !Statement::done(rc)) return fail(d_->fail(rc));
    if (!id) {
      const download::StoredRecord r(bytes);
      const uint8_t flags = r.RecordFlags();
      // Flags 0x18, open path and excluded, give kind 1 + 4 = 5. Excluded records are stored like
      // the others; find leaves them out when a mode is asked for.
      const int kind = ((flags & download::FlagOpenPath) ? kOpenFlag : 0) |
                       ((flags & download::FlagClosedPath) ? kClosedFlag : 0) |
                       ((flags & download::FlagExcluded) ? kExcluded : 0);
      // Both tables' values of a record both show; a record of neither flag as open path.
      download::Measurement m = download::measurementOf(
          r, kind & kOpenFlag || !(kind & kClosedFlag) ? PathMode::OpenPath : PathMode::ClosedPath);
      // m holds the open-path values here. Chamber volume and time difference come from a second
      // reading as closed path, so that find can show the record in either table.
      if ((kind & kOpenFlag) && (kind & kClosedFlag)) {
        const download::Measurement c = download::measurementOf(r, PathMode::ClosedPath);
        for (Quantity q : kClosedOnly) m.set(q, c.value(q));
      }
      if (Failure f = im.insert(hash, kind, qint64(slots[place]), m, &id)) return fail(f);
      ++fresh;
    }
    // Every place is held, new record or not. An image of three records whose third repeats the
    // first gives records 3, newRecords 2 and three rows in held.
    if (Failure f = im.hold(qint64(place), id)) return fail(f);
    if (progress && (place + 1) % kProgressEvery == 0) progress(qint64(place + 1));
  }
  if (Failure f = im.finish(fresh)) return fail(f);
  // The full count is reported after the commit, so a listener sees it only when the import is
  // stored.
  if (progress) progress(qint64(slots.size()));
  out.importId = im.id();
  out.records = qint64(slots.size());
  out.newRecords = fresh;
  qCDebug(common::lcLibrary) << "import" << out.importId << "stored:" << out.records << "records," << fresh << "new, in"
                             << timer.elapsed() << "ms";
  return out;
}

// Follows the course of importImage, but a table has no image: the text of a row's cells takes the
// place of the 64 bytes. The text is packed as UTF-8 whatever the file's encoding, so the same row
// from a GB file and from a UTF-8 file is one record.
ImportOutcome Library::importTable(const ImportSource& source, const download::CsvData& csv,
                                   const std::function<void(qint64 done)>& progress, const QDateTime& when) {
  ImportOutcome out;
  const auto fail = [&](Failure f) {
    qCDebug(common::lcLibrary) << "table import abandoned:" << f.reason();
    out = ImportOutcome{std::move(f)};
    return out;
  };
  // A table that could not be read is turned away before a transaction begins.
  if (!csv.ok()) {
    Failure f(Fault::Database, 0, QFile::encodeName(source.filePath));
    f.detail = csv.error;
    return fail(f);
  }
  const size_t rows = csv.cells.rowCount();
  // The caller may have typed the rows already. Only when their number does not match the cells
  // are they worked out here; values then refers to whichever list is in use, without a copy.
  const std::vector<download::Measurement> typed = csv.rows.size() == rows
                                                       ? std::vector<download::Measurement>()
                                                       : download::csvRows(csv.cells, csv.mode, csv.encoding);
  const std::vector<download::Measurement>& values = csv.rows.size() == rows ? csv.rows : typed;
  const bool gb = csv.encoding == download::CsvEncoding::Gb2312;
  QStringDecoder decoder("GBK");

  Impl::Import im(*d_);
  if (Failure f = im.begin(source, when, qint64(rows), nullptr)) return fail(f);
  im.byHash = Statement(d_->db,
                        "SELECT r.id, r.kind, t.cells FROM records r JOIN table_rows t ON t.record_id = r.id "
                        "WHERE r.hash = ?",
                        true);
  Statement insertCells(d_->db, "INSERT INTO table_rows (record_id, cells) VALUES (?, ?)", true);
  if (im.byHash.prepared()) return fail(d_->fail(im.byHash.prepared()));
  if (insertCells.prepared()) return fail(d_->fail(insertCells.prepared()));

  qint64 fresh = 0;
  QStringList cells;
  for (size_t row = 0; row < rows; ++row) {
    cells.clear();
    for (int c = 0; c < download::kGridColumns; ++c) {
      const QByteArrayView cell = csv.cells.cell(row, c);
      if (gb) {
        // A cell that ends in half a two-byte character must not carry that half into the next
        // cell.
        decoder.resetState();
        cells.append(decoder.decode(cell));
      } else {
        cells.append(QString::fromUtf8(cell));
      }
    }
    const QByteArray packed = packCells(cells);
    const qint64 hash = tableRowHashOf(csv.mode, packed);
    qint64 id = 0;
    im.byHash.reset();
    im.byHash.bind(1, hash);
    int rc;
    // The hash only narrows the search; the kind must show a table row of the same mode and the
    // packed cells must be equal.
    while (!id && Statement::row(rc = im.byHash.step()))
      if ((im.byHash.integer(1) & (kTableRow | modeBit(csv.mode))) == (kTableRow | modeBit(csv.mode)) &&
          im.byHash.blob(2) == packed)
        id = im.byHash.integer(0);
    if (!id && !Statement::done(rc)) return fail(d_->fail(rc));
    if (!id) {
      // A copy, because the mode is set to the table's own while the caller's rows stay as they
      // are.
      download::Measurement m = values[row];
      m.mode = csv.mode;
      if (Failure f = im.insert(hash, kTableRow | modeBit(csv.mode), std::nullopt, m, &id)) return fail(f);
      insertCells.reset();
      insertCells.bind(1, id);
      insertCells.bindBlob(2, packed);
      rc = insertCells.step();
      if (!Statement::done(rc)) return fail(d_->fail(rc));
      ++fresh;
    }
    if (Failure f = im.hold(qint64(row), id)) return fail(f);
    if (progress && (row + 1) % kProgressEvery == 0) progress(qint64(row + 1));
  }
  // finish lets go of the import's own statements before it commits but does not know this one, so
  // it is released here.
  insertCells = {};
  if (Failure f = im.finish(fresh)) return fail(f);
  if (progress) progress(qint64(rows));
  out.importId = im.id();
  out.records = qint64(rows);
  out.newRecords = fresh;
  qCDebug(common::lcLibrary) << "table import" << out.importId << "stored:" << rows << "rows," << fresh << "new";
  return out;
}

// Lists the newest import first. The join with raws asks only whether an image exists, so no image
// is loaded for the list.
std::vector<ImportInfo> Library::imports(Failure* failure) const {
  std::vector<ImportInfo> out;
  Statement s(d_->db,
              "SELECT i.id, i.at_ms, i.source_kind, i.serial, i.device_path, i.file_path, i.file_size, i.records, "
              "i.new_records, r.import_id FROM imports i LEFT JOIN raws r ON r.import_id = i.id ORDER BY i.id DESC");
  Failure f;
  int rc = s.prepared();
  // A failed prepare skips the loop and is reported by the same check as a failed step.
  if (!rc) {
    while (Statement::row(rc = s.step())) {
      ImportInfo info;
      info.id = s.integer(0);
      info.when = QDateTime::fromMSecsSinceEpoch(s.integer(1), Qt::UTC);
      info.source.kind = SourceKind(s.integer(2));
      info.source.serial = s.text(3);
      info.source.devicePath = s.text(4);
      info.source.filePath = s.text(5);
      info.source.fileSize = s.isNull(6) ? -1 : s.integer(6);
      info.records = s.integer(7);
      info.newRecords = s.integer(8);
      info.hasRaw = !s.isNull(9);
      out.push_back(std::move(info));
    }
  }
  // Anything but "done" means the rows stopped early, and a partial list is dropped rather than
  // returned as complete.
  if (!Statement::done(rc)) {
    f = d_->fail(rc);
    out.clear();
  }
  if (failure) *failure = f;
  return out;
}

// An import without an image, or an unknown id, gives an empty array and no failure. Only failure
// tells a library that cannot be read from one that has nothing here.
QByteArray Library::raw(qint64 importId, Failure* failure) const {
  QByteArray out;
  Failure f;
  {
    // loadRaw would call a missing row corruption, so its presence is settled first.
    Statement s(d_->db, "SELECT count(*) FROM raws WHERE import_id = ?");
    s.bind(1, importId);
    const int rc = s.prepared() ? s.prepared() : s.step();
    if (!Statement::row(rc)) f = d_->fail(rc);
    else if (s.integer(0) > 0) f = d_->loadRaw(importId, &out);
  }
  if (failure) *failure = f;
  return f ? QByteArray() : out;
}

// Works inside one read transaction, so names, records, odd values and images belong to one state
// of the library even while another program writes. Names are matched in memory and enter the
// query as ids; the records are read and put in order; then, if a table is wanted, its cells are
// written. The rollback on each way out only ends the read.
Found Library::find(const RecordFilter& filter, bool withTable) const {
  Found out;
  Impl& d = *d_;
  const auto fail = [&](Failure f) {
    sql::rollback(d.db);
    out = Found{std::move(f), {}, {}};
    return std::move(out);
  };
  if (Failure f = sql::beginRead(d.db, d.nativePath)) return fail(f);

  // Names: few; matched here, case-insensitively in every script.
  struct Name {
    QByteArray bytes;
    bool utf8 = false;
  };
  // Holds every name, matching or not, so the records below get theirs without a join.
  std::unordered_map<qint64, Name> names;
  QByteArray nameIds;
  {
    Statement s(d.db, "SELECT id, bytes, utf8 FROM names");
    int rc = s.prepared();
    if (!rc) {
      while (Statement::row(rc = s.step())) {
        Name n{s.blob(1).toByteArray(), s.integer(2) != 0};
        if (!filter.name.isEmpty()) {
          const QString text = n.utf8 ? QString::fromUtf8(n.bytes) : common::fromGb(n.bytes);
          if (text.contains(filter.name, Qt::CaseInsensitive))
            nameIds += (nameIds.isEmpty() ? "" : ", ") + QByteArray::number(s.integer(0));
        }
        names.emplace(s.integer(0), std::move(n));
      }
    }
    if (!Statement::done(rc)) return fail(d.fail(rc));
  }
  // With no matching name there is nothing to find. The return is needed: an empty list of ids
  // adds no condition below, and every record would come back.
  if (!filter.name.isEmpty() && nameIds.isEmpty()) {
    sql::rollback(d.db);
    if (withTable && filter.mode) out.table.mode = *filter.mode;
    return out;
  }

  QByteArray sql = "SELECT " + recordColumns("r.");
  QByteArray where;
  // Conditions are joined in the order of these calls, and the binding further down must follow
  // the same order.
  const auto andWhere = [&](const QByteArray& c) { where += (where.isEmpty() ? " WHERE " : " AND ") + c; };
  if (filter.importId) {
    sql += " FROM held h JOIN records r ON r.id = h.record_id";
    // One import is one range of held ids, so its records come in the instrument's order, and a
    // record held at two places comes twice.
    andWhere("h.id >= ? AND h.id <= ?");
    if (filter.newInImport) andWhere("r.first_import = ?");
  } else {
    sql += " FROM records r";
  }
  // A record without a time has NULL in taken, and no comparison with NULL is true, so either
  // bound leaves it out.
  if (filter.from.isValid()) andWhere("r.taken >= ?");
  if (filter.to.isValid()) andWhere("r.taken <= ?");
  if (!nameIds.isEmpty()) andWhere("r.name_id IN (" + nameIds + ")");
  // With a mode, excluded records are left out too; without one they are listed.
  if (filter.mode)
    andWhere("(r.kind & " + QByteArray::number(modeBit(*filter.mode)) + ") <> 0 AND (r.kind & " +
             QByteArray::number(kExcluded) + ") = 0");
  sql += where;
  if (filter.importId) sql += " ORDER BY h.id";

  Statement s(d.db, sql.constData());
  if (s.prepared()) return fail(d.fail(s.prepared()));
  // Counts up as conditions were added: the range, newInImport, from, to. The name ids and kind
  // bits stand in the text itself and take no parameter.
  int at = 1;
  if (filter.importId) {
    s.bind(at++, filter.importId << kPlaceBits);
    // For import 3 the range runs from 12884901888 to 17179869183, the last id before import 4.
    s.bind(at++, (filter.importId << kPlaceBits) | ((qint64(1) << kPlaceBits) - 1));
    if (filter.newInImport) s.bind(at++, filter.importId);
  }
  if (filter.from.isValid()) s.bind(at++, secsOf(filter.from));
  if (filter.to.isValid()) s.bind(at++, secsOf(filter.to));

  // The columns of a table depend on the mode, so without one no table is built.
  const bool table = withTable && filter.mode.has_value();
  Impl::RawCache cache;
  Statement oddValues(d.db, "SELECT quantity, value FROM odd_values WHERE record_id = ?");
  Statement cellsOf(d.db, "SELECT cells FROM table_rows WHERE record_id = ?");
  if (oddValues.prepared()) return fail(d.fail(oddValues.prepared()));
  if (cellsOf.prepared()) return fail(d.fail(cellsOf.prepared()));
  const download::CellSpelling spelling = download::csvSpelling();
  QStringEncoder encoder("GBK");
  QStringList cells;
  if (table) {
    out.table.mode = *filter.mode;
    out.table.encoding = download::CsvEncoding::Gb2312;
  }

  // Where each entry's bytes are, for the table.
  struct Place {
    // places[i] belongs to out.entries[i], so a step that reorders one must reorder the other.
    int kind;
    qint64 firstImport, slot;
  };
  std::vector<Place> places;
  // Neighbouring records often share a name, and the last one found is used again without a
  // lookup. SQLite hands out ids from 1, so -1 matches none.
  qint64 lastName = -1;
  QByteArray lastNameBytes;
  bool lastNameUtf8 = false;
  int rc;
  while (Statement::row(rc = s.step())) {
    RecordEntry e;
    e.id = s.integer(kColId);
    const int kind = int(s.integer(kColKind));
    e.origin = (kind & kTableRow) ? Origin::TableRow : Origin::Record;
    download::Measurement& m = e.values;
    // Without a mode in the filter the choice is that of importImage: a record with both flags, or
    // with neither, counts as open path.
    m.mode = filter.mode                                   ? *filter.mode
             : (kind & kOpenFlag) || !(kind & kClosedFlag) ? PathMode::OpenPath
                                                           : PathMode::ClosedPath;
    qint64 v = 0;
    if (s.integerIfAny(kColName, &v)) {
      if (v != lastName) {
        const auto n = names.find(v);
        lastName = v;
        lastNameBytes = n == names.end() ? QByteArray() : n->second.bytes;
        lastNameUtf8 = n != names.end() && n->second.utf8;
      }
      m.name = lastNameBytes;
      m.nameUtf8 = lastNameUtf8;
    }
    m.fileNumber = s.integerIfAny(kColNumber, &v) ? int(v) : -1;
    if (s.integerIfAny(kColTaken, &v)) m.time = QDateTime::fromSecsSinceEpoch(v, Qt::UTC);
    // A NULL column leaves the quantity as a fresh Measurement has it. Dividing by the scale gives
    // the exact value back, because scaled() accepted only integers for which this holds.
    for (size_t q = 0; q < download::kQuantityCount; ++q)
      if (s.integerIfAny(kColQuantity + int(q), &v)) m.values[q] = double(v) / kQuantityColumns[q].scale;
    if (kind & kOddValues) {
      oddValues.reset();
      oddValues.bind(1, e.id);
      int orc;
      // The cast makes a negative quantity number very large, so one comparison keeps every index
      // inside the array.
      while (Statement::row(orc = oddValues.step()))
        if (quint64(oddValues.integer(0)) < download::kQuantityCount)
          m.values[size_t(oddValues.integer(0))] = oddValues.real(1);
      if (!Statement::done(orc)) return fail(d.fail(orc));
    }
    // A record with both flags has both sets of values stored; those that the chosen mode does not
    // show are blanked here.
    if (m.mode == PathMode::OpenPath)
      for (Quantity q : kClosedOnly) m.set(q, download::kEmpty);
    else
      for (Quantity q : kOpenOnly) m.set(q, download::kEmpty);
    if (!s.isNull(kColRemark)) e.remark = s.text(kColRemark);
    e.leftOut = s.integer(kColLeftOut) != 0;
    if (table) places.push_back({kind, s.integer(kColFirstImport), s.integer(kColSlot)});
    out.entries.push_back(std::move(e));
  }
  if (!Statement::done(rc)) return fail(d.fail(rc));

  // By id, the instrument's order (sorted here: SQLite's sorter would copy every row).
  if (!filter.importId) {
    const auto byId = [](const RecordEntry& a, const RecordEntry& b) { return a.id < b.id; };
    // A plain scan gives the ids in order already, while a search through an index, such as the
    // one on taken, may not.
    if (!std::is_sorted(out.entries.begin(), out.entries.end(), byId)) {
      std::vector<size_t> order(out.entries.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // Sorts positions instead of entries, so each entry is moved just once and its place can
      // follow. The ids 7, 3, 5 give the order 1, 2, 0.
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return out.entries[a].id < out.entries[b].id; });
      std::vector<RecordEntry> entries;
      std::vector<Place> sortedPlaces;
      entries.reserve(order.size());
      for (size_t i : order) {
        entries.push_back(std::move(out.entries[i]));
        if (table) sortedPlaces.push_back(places[i]);
      }
      out.entries = std::move(entries);
      places = std::move(sortedPlaces);
    }
  }

  if (table) {
    out.table.cells.reserve(qsizetype(out.entries.size()) * 96, out.entries.size());
    out.table.rows.reserve(out.entries.size());
    char cell[download::kMaxCellBytes + 16];
    for (size_t i = 0; i < out.entries.size(); ++i) {
      const Place& p = places[i];
      // A table row is written from its stored text. A record is written from its original 64
      // bytes, not from the scaled integers.
      if (p.kind & kTableRow) {
        cellsOf.reset();
        cellsOf.bind(1, out.entries[i].id);
        const int crc = cellsOf.step();
        if (!Statement::row(crc))
          return fail(Statement::done(crc) ? corrupt(d.nativePath, QStringLiteral("a table row's cells are missing"))
                                           : d.fail(crc));
        if (!unpackCells(cellsOf.blob(0), &cells))
          return fail(corrupt(d.nativePath, QStringLiteral("a table row's cells cannot be read")));
        for (const QString& c : cells) out.table.cells.append(QByteArray(encoder.encode(c)));
      } else {
        Failure f;
        // The cache lasts for the whole call, so each image is unpacked once however many of its
        // records are listed, and stays in memory until find returns.
        const uint8_t* bytes = d.recordBytes(cache, p.firstImport, p.slot, &f);
        if (!bytes) return fail(f);
        const download::StoredRecord r(bytes);
        for (int c = 0; c < download::kGridColumns; ++c) {
          const char* end = download::writeRecordCell(cell, *filter.mode, c, r, spelling);
          out.table.cells.append(QByteArrayView(cell, end - cell));
        }
      }
      // Keeps the typed rows in step with the cells: row i of the table is entry i.
      out.table.rows.push_back(out.entries[i].values);
    }
  }
  sql::rollback(d.db);
  return out;
}

// Returns 0 when no record has these bytes, when the size is not 64, and when the library cannot
// be read; SQLite's own ids start at 1, so 0 is no record.
qint64 Library::idOfRecord(QByteArrayView bytes) const {
  if (bytes.size() != qsizetype(download::kRecordSize)) return 0;
  if (!d_->recordByHash.has_value())
    d_->recordByHash.emplace(d_->db, "SELECT id, kind, first_import, slot FROM records WHERE hash = ?", true);
  Statement& s = *d_->recordByHash;
  if (s.prepared()) return 0;
  s.reset();
  s.bind(1, hashBytes(bytes.data(), download::kRecordSize));
  // A caller asks for the records of one table in a row: the last images
  // stay unpacked (a committed import never changes).
  Impl::RawCache& cache = d_->lookupCache;
  // Emptied before the search and not during it, so a pointer from recordBytes stays good while it
  // is compared. A run of calls that needs the same one to three images never unpacks them twice.
  if (cache.raws.size() > 2) cache.raws.clear();
  while (Statement::row(s.step())) {
    if (s.integer(1) & kTableRow || s.isNull(3)) continue;
    Failure f;
    const uint8_t* seen = d_->recordBytes(cache, s.integer(2), s.integer(3), &f);
    // A candidate whose image cannot be read is passed over and the search goes on, because the
    // caller gets an id and no failure.
    if (seen && std::memcmp(seen, bytes.data(), download::kRecordSize) == 0) {
      // Taken before the reset, which ends the row the column is read from.
      const qint64 id = s.integer(0);
      s.reset();
      return id;
    }
  }
  s.reset();
  return 0;
}

// Returns 0 for a wrong number of cells, for a row that is not held and for a failed query. The
// cells must be given as text, since the stored bytes are UTF-8.
qint64 Library::idOfTableRow(PathMode mode, const QStringList& cells) const {
  if (cells.size() != download::kGridColumns) return 0;
  const QByteArray packed = packCells(cells);
  Statement s(d_->db,
              "SELECT r.id, r.kind, t.cells FROM records r JOIN table_rows t ON t.record_id = r.id WHERE r.hash = ?");
  if (s.prepared()) return 0;
  s.bind(1, tableRowHashOf(mode, packed));
  while (Statement::row(s.step()))
    if ((s.integer(1) & modeBit(mode)) && s.blob(2) == packed) return s.integer(0);
  return 0;
}

// The same function that fills records.hash for images, so a caller can compare a record with
// LeftOutMark::hash without a query.
qint64 Library::recordHash(QByteArrayView bytes) { return hashBytes(bytes.data(), size_t(bytes.size())); }

// Gives the hash that importTable stores for such a row, mode included.
qint64 Library::tableRowHash(PathMode mode, const QStringList& cells) { return tableRowHashOf(mode, packCells(cells)); }

std::vector<Library::LeftOutMark> Library::leftOutMarks(Failure* failure) const {
  std::vector<LeftOutMark> out;
  Failure f;
  // The condition must stay as the index has it: SQLite uses a partial index only when the query's
  // WHERE implies the index's own. All three columns are in the index, so the records table need
  // not be read.
  Statement s(d_->db, "SELECT id, hash, kind FROM records WHERE left_out <> 0");
  int rc = s.prepared();
  if (!rc)
    while (Statement::row(rc = s.step()))
      out.push_back({s.integer(0), s.integer(1), (s.integer(2) & kTableRow) ? Origin::TableRow : Origin::Record});
  if (!Statement::done(rc)) {
    f = d_->fail(rc);
    out.clear();
  }
  if (failure) *failure = f;
  return out;
}

// The remark belongs to the record and not to an import, so it shows wherever the record is held.
Failure Library::setRemark(qint64 recordId, const QString& remark) {
  return d_->updateRecord("UPDATE records SET remark = ? WHERE id = ?", recordId,
                          [&](Statement& s) { s.bindText(1, remark.isEmpty() ? QString() : remark); });
}

// Gives one answer for each row of the table, in its order, and none for a table that is not
// filled. When the marks cannot be read, every answer is false and failure says why.
std::vector<bool> Library::leftOutOf(const download::ResultsTable& table, Failure* failure) const {
  const size_t n = table.filled() ? table.recordCount() : 0;
  std::vector<bool> out(n, false);
  const bool records = table.source() == download::ResultsTable::Source::Records;
  QHash<qint64, qint64> ids;  // hash -> record id, of this table's kind
  for (const LeftOutMark& m : leftOutMarks(failure))
    if ((m.origin == Origin::Record) == records) ids.insert(m.hash, m.id);
  // Without marks of this table's kind the loop does not run, and the whole answer costs one
  // query.
  for (size_t i = 0; i < n && !ids.isEmpty(); ++i) {
    if (records) {
      const QByteArrayView bytes(reinterpret_cast<const char*>(table.record(i).bytes()), download::kRecordSize);
      // The map spares the library a search for nearly every row. A hit is only a matching hash,
      // so idOfRecord compares the bytes and must arrive at the marked record itself.
      const auto hit = ids.constFind(recordHash(bytes));
      out[i] = hit != ids.constEnd() && idOfRecord(bytes) == *hit;
    } else {
      const QStringList cells = table.csvRowText(i);
      // The mode goes into the hash, so a mark on an open-path row does not touch a closed-path
      // row with the same cells.
      const auto hit = ids.constFind(tableRowHash(table.mode(), cells));
      out[i] = hit != ids.constEnd() && idOfTableRow(table.mode(), cells) == *hit;
    }
  }
  return out;
}

// Stored as 1 or 0. Since the index covers only rows other than 0, taking a mark back also removes
// the record from it.
Failure Library::setLeftOut(qint64 recordId, bool leftOut) {
  return d_->updateRecord("UPDATE records SET left_out = ? WHERE id = ?", recordId,
                          [&](Statement& s) { s.bind(1, leftOut ? 1 : 0); });
}

Failure Library::backup(const QString& path) const {
  return sql::backup(d_->db, d_->nativePath, QFile::encodeName(path), kBusyWaitMs);
}

Failure Library::check() const { return sql::integrityCheck(d_->db, d_->nativePath); }

}  // namespace library
