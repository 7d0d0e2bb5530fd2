// Reading a whole file the user named: only a regular file, never more than
// a limit, never a wait on a FIFO or a device.
#pragma once

#include "common/failure.h"

#include <QByteArray>

namespace common {

struct ReadResult {
  bool ok = false;
  QByteArray bytes;
  Failure failure;  // Read (err), NotRegular or TooLong
};
// Reads a regular file of at most maxBytes. Anything else (a FIFO, a device,
// a folder) is refused without blocking, and so is a longer file.
ReadResult readRegularFile(const QByteArray& path, qint64 maxBytes);

}  // namespace common
