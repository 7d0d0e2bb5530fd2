// The built-in memory of the simulated instrument and raw memory image files.
#pragma once

#include "common/read_file.h"

#include <QByteArray>
#include <QString>

namespace sim {

// A few dozen open-path and closed-path measurements with skip blocks between them.
QByteArray sampleMemory();
// The most of an image file that is read: above what the program can take
// (8 MiB + 4 KiB), so an image beyond capacity stays possible.
inline constexpr qint64 kMaxImageBytes = qint64(16) << 20;

// Reads a raw memory image file (path as the system's bytes): only a regular
// file of at most kMaxImageBytes.
common::ReadResult loadMemoryImage(const QByteArray& path);

}  // namespace sim
