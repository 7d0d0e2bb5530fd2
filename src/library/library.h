// The measurement library: every download, memory image and table the program
// sees, kept once in one SQLite file per user. Each import is whole or absent;
// a record is its 64 bytes (a table row, which has none, its cells); remarks
// and left-out marks belong to the record. No widgets.
#pragma once

#include "common/failure.h"
#include "download/csv_reader.h"
#include "download/measurement.h"
#include "download/path_mode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace download {
class ResultsTable;
}

namespace library {

// The file the library is in unless the command line names another:
// QStandardPaths::AppDataLocation + "/library.sqlite".
QString defaultLibraryPath();

enum class SourceKind { Instrument = 0, Image = 1, Table = 2 };

struct ImportSource {
  SourceKind kind = SourceKind::Instrument;
  QString serial;      // Instrument: the USB serial number
  QString devicePath;  // Instrument: the platform's device path
  QString filePath;    // Image, Table: the file's path
  qint64 fileSize = -1;
};

struct ImportInfo {
  qint64 id = 0;
  QDateTime when;  // UTC
  ImportSource source;
  qint64 records = 0;     // records (or table rows) the import held
  qint64 newRecords = 0;  // of those, the ones the library had not seen
  bool hasRaw = false;    // the exact bytes are kept (downloads and images)
};

struct ImportOutcome {
  common::Failure failure;  // nothing was stored when set
  qint64 importId = 0;
  qint64 records = 0;
  qint64 newRecords = 0;
};

enum class Origin { Record = 0, TableRow = 1 };

struct RecordFilter {
  QDateTime from, to;  // the instrument's time, both inclusive; invalid: open
  QString name;        // a part of the name text (case-insensitive); empty: any
  std::optional<download::PathMode> mode;
  qint64 importId = 0;       // only records this import held; 0: any
  bool newInImport = false;  // only those the import brought (with importId)
};

// One record found: the typed columns, its remark and left-out mark.
struct RecordEntry {
  qint64 id = 0;
  Origin origin = Origin::Record;
  download::Measurement values;  // name, number, time, mode, quantities
  QString remark;
  bool leftOut = false;
};

struct Found {
  common::Failure failure;
  // Records in the order the instrument held them: by the first import that
  // held each, then by its place there (with importId: its place in that
  // import, a record held twice there listed twice).
  std::vector<RecordEntry> entries;
  // With a table asked for (filter.mode given): the same rows as the results
  // table shows and saves them: GB2312 cells, the instrument's name bytes as
  // they came (a record's cells are the bytes a save of a download of it
  // writes), a table row's cells as read (text GB2312 cannot hold as "?"),
  // typed rows; table.rows[i] is entries[i].
  download::CsvData table;
};

// A library file in use: one connection, for one thread at a time (another
// thread opens its own). Waits up to kBusyWait for another program's
// transaction before it says Locked.
class Library {
 public:
  static constexpr int kBusyWaitMs = 5000;
  static constexpr int kSchemaVersion = 1;

  // Opens path, making it (and its folder) when missing. A directory, a FIFO,
  // a file that is no library of this program, a newer library, a damaged or
  // unreadable or read-only one: failure set, the file left as it was.
  struct Opened;
  static Opened open(const QString& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  QString path() const;

  // A download or a .bin image: raw as it came (kept compressed), and every
  // record the walk of it reaches, of either table. One transaction.
  // progress, when given, is told now and then how many records are stored
  // (tests stop there).
  ImportOutcome importImage(const ImportSource& source, QByteArrayView raw,
                            const std::function<void(qint64 done)>& progress = {},
                            const QDateTime& when = QDateTime::currentDateTimeUtc());
  // An opened CSV table (read with its cells; typed rows not needed).
  ImportOutcome importTable(const ImportSource& source, const download::CsvData& csv,
                            const std::function<void(qint64 done)>& progress = {},
                            const QDateTime& when = QDateTime::currentDateTimeUtc());

  // Newest first.
  std::vector<ImportInfo> imports(common::Failure* failure = nullptr) const;
  Found find(const RecordFilter& filter, bool withTable = false) const;
  // The exact bytes of an import (empty for a table's import).
  QByteArray raw(qint64 importId, common::Failure* failure = nullptr) const;

  // The record with these 64 bytes, or the table row with these cells (as
  // the table shows them, kGridColumns of them); 0 when the library has none.
  qint64 idOfRecord(QByteArrayView bytes) const;
  qint64 idOfTableRow(download::PathMode mode, const QStringList& cells) const;
  // The hashes the library finds them by (records.hash): the same in every
  // process. Two records may share one; idOfRecord and idOfTableRow tell.
  static qint64 recordHash(QByteArrayView bytes);
  static qint64 tableRowHash(download::PathMode mode, const QStringList& cells);

  // Every record marked left out, with its hash: a table of a full memory
  // looks its rows up here instead of asking for each.
  struct LeftOutMark {
    qint64 id = 0;
    qint64 hash = 0;
    Origin origin = Origin::Record;
  };
  std::vector<LeftOutMark> leftOutMarks(common::Failure* failure = nullptr) const;
  // Per record of the table (its records, or the rows of its CSV): whether it
  // is marked left out here. Only a row whose hash is marked is compared whole.
  std::vector<bool> leftOutOf(const download::ResultsTable& table, common::Failure* failure = nullptr) const;
  common::Failure setRemark(qint64 recordId, const QString& remark);
  common::Failure setLeftOut(qint64 recordId, bool leftOut);

  // SQLite's online backup into path (whole or nothing), safe while another
  // program writes.
  common::Failure backup(const QString& path) const;
  // The database's integrity check: Corrupt with its first words when it fails.
  common::Failure check() const;

 private:
  struct Impl;
  explicit Library(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

struct Library::Opened {
  std::unique_ptr<Library> library;  // null when failure is set
  common::Failure failure;
};

}  // namespace library
