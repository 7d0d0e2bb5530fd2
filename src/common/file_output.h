// The program's one way to write a file. A regular file (or a new path) is
// written to a temporary file beside it and renamed over it at commit, so it
// holds the old bytes or the new ones, never a mix. Where the folder cannot
// take a temporary file, a writable file is overwritten in place from its
// start and cut to the new length at commit, with its earlier bytes kept to
// put back and the ending signals held off. Anything else (a
// device, a FIFO, standard output) is written to as a stream, in place, and
// never replaced. Paths are the bytes the system takes: a name from the
// command line need not be UTF-8.
#pragma once

#include "common/termination.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace common {

enum class FileStage {
  None,
  Open,         // the file or its temporary could not be made or opened
  Write,        // a write failed (full disk, a closed pipe, ...)
  Replace,      // the temporary could not take the file's place
  Interrupted,  // an ending signal came while waiting on a stream
};

struct FileError {
  FileStage stage = FileStage::None;
  int err = 0;  // errno
  explicit operator bool() const { return stage != FileStage::None; }
  // "No space left on device", "interrupted", ...
  QString reason() const;
};

class OutputFile {
 public:
  explicit OutputFile(QByteArray path);
  // Standard output, always a stream.
  static std::unique_ptr<OutputFile> standardOutput();
  ~OutputFile();  // an uncommitted file is cancelled
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open();
  bool write(const char* data, size_t size);
  // The new bytes take the file's place: rename, or the end of the in-place write.
  bool commit();
  // Leaves the file as it was: the temporary removed, or the earlier bytes put back.
  void cancel();

  bool isStream() const { return mode_ == Mode::Stream; }
  bool isInPlace() const { return mode_ == Mode::InPlace; }
  const QByteArray& path() const { return path_; }
  const FileError& error() const { return error_; }

 private:
  enum class Mode { Closed, Temporary, InPlace, Stream };
  bool fail(FileStage stage, int err);
  bool openStream(const QByteArray& target);
  bool openInPlace(const QByteArray& target);
  void close();

  QByteArray path_;
  QByteArray target_;     // the file the new bytes end up in (links followed)
  QByteArray temporary_;  // Temporary mode
  std::optional<QByteArray> earlier_;  // InPlace mode: bytes to put back
  Mode mode_ = Mode::Closed;
  int fd_ = -1;
  bool ownsFd_ = true;
  struct StdoutTag {};
  explicit OutputFile(StdoutTag);
  bool committed_ = false;
  std::unique_ptr<termination::Hold> hold_;  // InPlace mode: ending signals held off
  FileError error_;
};

// Writes data to fd in full; on a stream it waits for room while watching
// for an ending signal. False with errno set (EINTR for a signal, EFBIG past
// the file-size limit).
bool writeAll(int fd, const char* data, size_t size, bool watchSignals);

// Reads a regular file of at most maxBytes. Anything else (a FIFO, a device,
// a folder) is refused without blocking, and so is a longer file.
struct ReadResult {
  bool ok = false;
  QByteArray bytes;
  QString error;  // English reason: "not a regular file", "longer than ...", strerror
};
ReadResult readRegularFile(const QByteArray& path, qint64 maxBytes);

// The identity of the file a path names, or will name: the file's device and
// inode, or, for a path not yet there, its folder's and its name. Two paths
// with the same identity are the same file, whatever their spelling or links.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  QByteArray name;  // empty for an existing file
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const QByteArray& path);

// Kinds of what a path names, links followed.
enum class PathKind { Missing, DanglingLink, Regular, Directory, Other };
PathKind pathKind(const QByteArray& path);

}  // namespace common
