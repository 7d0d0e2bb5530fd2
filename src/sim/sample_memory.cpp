#include "sim/sample_memory.h"

#include <QFile>

namespace sim {

QByteArray sampleMemory() { return QByteArray(); }

QByteArray loadMemoryImage(const QString& path, bool* ok) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (ok) *ok = false;
    return {};
  }
  if (ok) *ok = true;
  return f.readAll();
}

}  // namespace sim
