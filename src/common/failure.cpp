#include "common/failure.h"

#include <cerrno>
#include <cstring>

namespace common {

QString systemReason(int err) {
  return err == ENXIO ? QStringLiteral("nobody reads from it") : QString::fromLocal8Bit(std::strerror(err));
}

QByteArray Failure::fileName() const {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

QString Failure::reason() const {
  switch (fault) {
    case Fault::Interrupted: return QStringLiteral("interrupted");
    case Fault::NotRegular: return QStringLiteral("not a regular file");
    case Fault::TooLong: return QStringLiteral("longer than %1 bytes").arg(limit);
    default: return systemReason(err);
  }
}

}  // namespace common
