// A file written row by row as the rows come (monitor --csv): each row is in
// the file the moment it is written, so an interrupted run keeps every row
// before it. A new path or, with --force, a regular file replaced from its
// start; a device or FIFO is written as a stream, never replaced.
#pragma once

#include <QByteArray>
#include <QString>

namespace cli {

class RowLog {
 public:
  RowLog() = default;
  ~RowLog();
  RowLog(const RowLog&) = delete;
  RowLog& operator=(const RowLog&) = delete;

  // False with error() set; an existing regular file only with replace.
  bool open(const QByteArray& path, bool replace);
  bool write(const QByteArray& bytes);
  const QString& error() const { return error_; }

 private:
  int fd_ = -1;
  bool stream_ = false;
  QString error_;
};

}  // namespace cli
