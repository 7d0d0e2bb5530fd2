// What a path names: the same file under two spellings, and its kind.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace common {

// The identity of the file a path names, or will name: the file's device and
// inode, or, for a path not yet there, its folder's and its name. Two paths
// with the same identity are the same file, whatever their spelling or links.
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
  QByteArray name;  // empty for an existing file
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const QByteArray& path);

// Kinds of what a path names, links followed.
enum class PathKind { Missing, DanglingLink, Regular, Directory, Other };
PathKind pathKind(const QByteArray& path);

}  // namespace common
