// The folder and the name of a path, as the system splits it.
#pragma once

#include <QByteArray>
#include <algorithm>

namespace common {

// Where the last folder separator is: Windows takes a backslash too.
inline qsizetype lastSeparator(const QByteArray& path) {
#ifdef _WIN32
  return std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
#else
  return path.lastIndexOf('/');
#endif
}

inline QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = lastSeparator(path);
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
#ifdef _WIN32
  if (slash == 2 && path.at(1) == ':') return path.left(3);  // C:\name
#endif
  return path.left(slash);
}

inline QByteArray nameOf(const QByteArray& path) {
  const qsizetype slash = lastSeparator(path);
  return slash < 0 ? path : path.mid(slash + 1);
}

}  // namespace common
