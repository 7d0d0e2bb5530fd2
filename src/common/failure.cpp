/*
 * Puts a Failure into an English phrase: faults with words of their own are filled in from limit
 * or detail, and the rest take the system's text for err.
 */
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
    case Fault::NotLibrary: return QStringLiteral("not a measurement library");
    case Fault::NewerLibrary: return QStringLiteral("made by a newer Phylomet (library version %1)").arg(limit);
    case Fault::Locked: return QStringLiteral("in use by another program");
    case Fault::Corrupt:
      // The colon comes only with a detail, so an empty one leaves plain "damaged".
      return QStringLiteral("damaged") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    // The database's own words go first; err is used only when detail is empty.
    case Fault::Database: return detail.isEmpty() ? systemReason(err) : detail;
    case Fault::Workbook: return QStringLiteral("the workbook could not be made: ") + detail;
    default: return systemReason(err);
  }
}

}  // namespace common
