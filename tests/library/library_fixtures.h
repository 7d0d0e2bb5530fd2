// Libraries and images for the library's tests: a private folder per test,
// images of distinct records made from the sample memory's.
#pragma once

#include "../download/record_bytes.h"
#include "library/library.h"
#include "sim/sample_memory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace library_test {

// The sample's open-path records, each once.
inline std::vector<QByteArray> sampleOpenRecords() {
  const QByteArray sample = sim::sampleMemory();
  std::vector<QByteArray> open;
  download::WalkStoredRecords(
      reinterpret_cast<const uint8_t*>(sample.constData()), size_t(sample.size()), download::PathMode::OpenPath,
      [&](const download::StoredRecord& r) { open.emplace_back(reinterpret_cast<const char*>(r.bytes()), 64); });
  return open;
}

// count records, the n-th numbered first + n (the year goes on past 65,535):
// two images with overlapping numbers share exactly those records.
inline QByteArray numberedImage(int first, int count) {
  static const std::vector<QByteArray> open = sampleOpenRecords();
  QByteArray image;
  image.reserve(qsizetype(count) * 64);
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    QByteArray r = open[size_t(n) % open.size()];
    r[download::rec::Flags] = char(download::FlagOpenPath);
    r[download::rec::FileNumber] = char(n & 0xFF);
    r[download::rec::FileNumber + 1] = char((n >> 8) & 0xFF);
    r[download::rec::Year] = char(0xE0 + (n >> 16));  // years 2016, 2017, ...
    r[download::rec::Year + 1] = char(0x07);
    image.append(r);
  }
  return image;
}

// A regular file's bytes (a FIFO or a folder gives none, and is never read).
inline QByteArray fileBytes(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline library::ImportSource imageSource(const QString& path = QStringLiteral("/tmp/memory.bin"), qint64 size = 0) {
  library::ImportSource s;
  s.kind = library::SourceKind::Image;
  s.filePath = path;
  s.fileSize = size;
  return s;
}

inline std::unique_ptr<library::Library> openLibrary(const QString& path) {
  library::Library::Opened o = library::Library::open(path);
  EXPECT_FALSE(o.failure) << o.failure.reason().toStdString();
  return std::move(o.library);
}

}  // namespace library_test
