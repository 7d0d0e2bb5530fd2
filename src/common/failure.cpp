#include "common/failure.h"

#include "common/path_parts.h"

#include <cerrno>
#include <cstring>

namespace common {

QString systemReason(int err) {
  return err == ENXIO ? QStringLiteral("nobody reads from it") : QString::fromLocal8Bit(std::strerror(err));
}

QByteArray Failure::fileName() const { return nameOf(path); }

QString Failure::reason() const {
  switch (fault) {
    case Fault::Interrupted: return QStringLiteral("interrupted");
    case Fault::NotRegular: return QStringLiteral("not a regular file");
    case Fault::TooLong: return QStringLiteral("longer than %1 bytes").arg(limit);
    default: return systemReason(err);
  }
}

}  // namespace common
