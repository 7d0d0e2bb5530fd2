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

#include "common/failure.h"
#include "common/termination.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <cstddef>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace common {

class OutputFile {
 public:
  // Dropped: a file rewritten in place keeps none of its earlier bytes to put
  // back, and the ending signals are not held off (a log that is emptied
  // anyway when it starts).
  enum class Earlier { Kept, Dropped };
  explicit OutputFile(QByteArray path, Earlier earlier = Earlier::Kept);
  // Standard output, always a stream.
  static std::unique_ptr<OutputFile> standardOutput();
  ~OutputFile();  // an uncommitted file is cancelled
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open();
  bool write(const char* data, size_t size);
  // The new bytes take the file's place: rename, or the end of the in-place
  // write. With keepWriting, the file stays open after that and each later
  // write() goes on at its end, whole or not at all (a log of rows that must
  // be in the file as they come).
  bool commit(bool keepWriting = false);
  // Leaves the file as it was: the temporary removed, or the earlier bytes put back.
  void cancel();

  bool isStream() const { return mode_ == Mode::Stream; }
  bool isInPlace() const { return mode_ == Mode::InPlace; }
  const QByteArray& path() const { return path_; }
  const Failure& error() const { return error_; }

 private:
  enum class Mode { Closed, Temporary, InPlace, Stream, Appending };
  bool fail(Fault fault, int err);
  bool append(const char* data, size_t size);
  bool openStream(const QByteArray& target);
  bool openInPlace(const QByteArray& target);
  void close();

  QByteArray path_;
  QByteArray target_;                  // the file the new bytes end up in (links followed)
  QByteArray temporary_;               // Temporary mode
  std::optional<QByteArray> earlier_;  // InPlace mode: bytes to put back
  Earlier earlierKept_ = Earlier::Kept;
  Mode mode_ = Mode::Closed;
  int fd_ = -1;
  bool ownsFd_ = true;
  struct StdoutTag {};
  explicit OutputFile(StdoutTag);
  bool committed_ = false;
  std::unique_ptr<termination::Hold> hold_;  // InPlace mode: ending signals held off
  Failure error_;
};

// Writes data to fd in full; on a stream it waits for room while watching
// for an ending signal. False with errno set (EINTR for a signal, EFBIG past
// the file-size limit).
bool writeAll(int fd, const char* data, size_t size, bool watchSignals);

// Writes the whole file or nothing: an earlier file stays intact on failure,
// a device or FIFO is written as a stream and never replaced. produce hands
// the bytes to its sink in pieces and stops when the sink says false.
Failure saveFile(const QByteArray& path,
                 const std::function<bool(const std::function<bool(const char*, qsizetype)>&)>& produce);

}  // namespace common
