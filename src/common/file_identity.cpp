#include "common/file_identity.h"

#include "common/path_parts.h"

#include <sys/stat.h>

namespace common {

std::optional<FileIdentity> fileIdentity(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, {}};
  // Not there yet (or a dangling link): the folder it will be made in. A
  // dangling link leads elsewhere: the link itself is what a save replaces.
  if (::stat(folderOf(path).constData(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, nameOf(path)};
}

PathKind pathKind(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) {
    struct stat lst {};
    return ::lstat(path.constData(), &lst) == 0 && S_ISLNK(lst.st_mode) ? PathKind::DanglingLink : PathKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

}  // namespace common
