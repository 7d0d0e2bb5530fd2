#include "cli/row_log.h"

#include "common/sys_file.h"

#include <cerrno>

namespace cli {

bool RowLog::fail(int err) {
  file_.reset();
  error_ = {common::Fault::Open, err};
  return false;
}

bool RowLog::open(const QByteArray& path, bool replace) {
  common::sys::Stat st;
  const bool exists = common::sys::stat(path, &st);
  if (exists && st.kind == common::sys::Kind::Directory) return fail(EISDIR);
  if (exists && st.kind == common::sys::Kind::Regular && !replace) return fail(EEXIST);
  // Nothing of an earlier file is kept to put back: a log is emptied when
  // it starts, and the ending signals are never held off while it waits.
  file_ = std::make_unique<common::OutputFile>(path, common::OutputFile::Earlier::Dropped);
  if (file_->open()) return true;
  error_ = file_->error();
  file_.reset();
  return false;
}

bool RowLog::start(const QByteArray& head) {
  if (!file_) return fail(EBADF);
  // The head first: a disk too full for it leaves the earlier file.
  if (!file_->write(head.constData(), size_t(head.size())) || !file_->commit(true)) return false;
  started_ = true;
  return true;
}

bool RowLog::write(const QByteArray& row) {
  if (!file_) return fail(EBADF);
  return file_->write(row.constData(), size_t(row.size()));
}

}  // namespace cli
