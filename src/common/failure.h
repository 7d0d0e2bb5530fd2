// The program's one way to say that something failed: what failed, the
// system's error number or the program's own reason, the file or line it
// concerns. Libraries return it; each front end (the window, the CLI) turns
// it into words in its own language, in one place.
#pragma once

#include <QByteArray>
#include <QString>
#include <cerrno>

// Windows has no quotas of its own: a full quota is a full disk.
#ifndef EDQUOT
#define EDQUOT ENOSPC
#endif

namespace common {

enum class Fault {
  None,
  // Writing a file
  Open,         // the file or its temporary could not be made or opened
  Write,        // a write failed (full disk, a closed pipe, ...)
  Replace,      // the temporary could not take the file's place
  Interrupted,  // an ending signal came while writing
  // Reading a file
  Read,        // the system refused (err says why)
  NotRegular,  // a FIFO, a device: never read, never waited on
  TooLong,     // longer than limit bytes
  // Making what was to be written
  Render,    // a figure could not be drawn into bytes
  Workbook,  // an Excel workbook could not be made (detail: the writer's words)
  BadName,   // a name the program cannot take (an ending it cannot write)
  // The measurement library
  NotLibrary,    // a file that is no library of this program (another SQLite file, garbage)
  NewerLibrary,  // made by a newer program: limit is its schema version
  Locked,        // another program held it longer than the wait
  Corrupt,       // the database's own check failed
  Database,      // any other database error; detail holds the database's words
};

struct Failure {
  Failure() = default;
  Failure(Fault f, int e = 0, QByteArray p = {}, qint64 lim = 0) : fault(f), err(e), path(std::move(p)), limit(lim) {}

  Fault fault = Fault::None;
  int err = 0;       // errno, where the system said why
  QByteArray path;   // the file concerned, as the system takes it
  qint64 limit = 0;  // TooLong: the limit
  int line = 0;      // the line of a file, where one is meant
  QString detail;    // anything more, in the program's words

  explicit operator bool() const { return fault != Fault::None; }
  // Only the path's last part, for messages.
  QByteArray fileName() const;
  // The reason in plain English, as a command line or a log says it: the
  // system's text for err, or "not a regular file", "longer than N bytes",
  // "interrupted", "nobody reads from it".
  QString reason() const;
};

// The system's words for an error number; ENXIO, which is what opening a
// FIFO nobody reads gives, in words a user can act on.
QString systemReason(int err);

}  // namespace common
