// A file that lines are added to as they come (the link's trace, the
// diagnostics log): opened for appending, made when missing, a FIFO or a
// device written as a stream and never waited on at open. Each write is
// whole or fails; a failed write closes the file.
#pragma once

#include "common/failure.h"

#include <QByteArray>
#include <cstddef>

namespace common {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool open(const QByteArray& path);
  bool isOpen() const { return fd_ >= 0; }
  bool write(const char* data, size_t size);
  void close();
  const Failure& error() const { return error_; }

 private:
  bool fail(Fault fault, int err);

  int fd_ = -1;
  bool stream_ = false;
  QByteArray path_;
  Failure error_;
};

}  // namespace common
