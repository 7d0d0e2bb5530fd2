// The built-in memory of the simulated instrument and raw memory image files.
#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// A few dozen open-path and closed-path measurements with skip blocks between them.
QByteArray sampleMemory();
// Reads a raw memory image file; sets ok to false when it cannot be read.
QByteArray loadMemoryImage(const QString& path, bool* ok);

}  // namespace sim
