// A file written row by row as the rows come (monitor --csv): each row is in
// the file the moment it is written, whole or not at all, so an interrupted
// run keeps every row before it and a full disk never leaves a cut row. The
// file takes its place only at start(), once the instrument has accepted the
// work: until then an existing file is as it was. A new path or, with
// --force, a regular file is replaced (through a temporary file beside it,
// or emptied in place where its folder cannot take one); a device or FIFO is
// written as a stream, never replaced.
#pragma once

#include "common/output_file.h"

#include <QByteArray>
#include <memory>

namespace cli {

class RowLog {
 public:
  RowLog() = default;
  // A log never started is removed, the earlier file untouched.
  RowLog(const RowLog&) = delete;
  RowLog& operator=(const RowLog&) = delete;

  // Makes ready to write path, changing nothing there yet. False with
  // error() set; an existing regular file only with replace.
  bool open(const QByteArray& path, bool replace);
  // The file takes its place (or is emptied) and gets head.
  bool start(const QByteArray& head);
  bool started() const { return started_; }
  // One row, whole or not at all (a stream cannot take back a part).
  bool write(const QByteArray& row);
  const common::Failure& error() const { return file_ ? file_->error() : error_; }

 private:
  bool fail(int err);

  std::unique_ptr<common::OutputFile> file_;
  bool started_ = false;
  common::Failure error_;
};

}  // namespace cli
