#include "common/file_identity.h"

#include "common/path_parts.h"

#include "common/sys_file.h"

namespace common {

std::optional<FileIdentity> fileIdentity(const QByteArray& path) {
  sys::Stat st;
  if (sys::stat(path, &st)) return FileIdentity{st.device, st.inode, {}};
  // Not there yet (or a dangling link): the folder it will be made in. A
  // dangling link leads elsewhere: the link itself is what a save replaces.
  if (!sys::stat(folderOf(path), &st)) return std::nullopt;
  return FileIdentity{st.device, st.inode, nameOf(path)};
}

PathKind pathKind(const QByteArray& path) {
  sys::Stat st;
  if (!sys::stat(path, &st)) return sys::isLink(path) ? PathKind::DanglingLink : PathKind::Missing;
  if (st.kind == sys::Kind::Regular) return PathKind::Regular;
  if (st.kind == sys::Kind::Directory) return PathKind::Directory;
  return PathKind::Other;
}

}  // namespace common
