// The one file output: a regular file replaced whole with its permissions, a
// file in a folder the user cannot write put back on failure, a FIFO or a
// device written as a stream and never replaced, a FIFO without reader refused.
#include "common/file_identity.h"
#include "common/output_file.h"
#include "common/read_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using common::OutputFile;

// Drives common::OutputFile through open, write and commit on real paths in a fresh temporary
// folder, and compares bytes, modes and folder entries before and after. A file object that ends
// without a commit stands for a cancelled save, so several tests close a scope before they look at
// the disk. The in-place test does its writing in a forked child, because the changed user and
// file-size limit must not reach the test program. The last test covers the reading side,
// common::readRegularFile.
struct FileOutput : ::testing::Test {
  QTemporaryDir dir;
  QByteArray at(const char* name) const { return QFile::encodeName(dir.filePath(QLatin1String(name))); }
  QByteArray read(const QByteArray& path) const {
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // The mode is set after the bytes are written, so the umask has no say in it. A failed ASSERT
  // here returns from put alone; the calling test runs on.
  void put(const QByteArray& path, const QByteArray& bytes, mode_t mode) const {
    QFile f(QFile::decodeName(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ::chmod(path.constData(), mode);
  }
  QStringList names() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  // lstat looks at a link itself and not at its target, which is what lets the link test see
  // S_ISLNK. If the call fails, the zeroed st gives mode 0.
  mode_t mode(const QByteArray& path) const {
    struct stat st {};
    ::lstat(path.constData(), &st);
    return st.st_mode;
  }
};

TEST_F(FileOutput, ARegularFileIsReplacedWholeAtCommitWithItsPermissions) {
  const QByteArray path = at("t.csv");
  put(path, "old", 0640);
  {
    // Cancelled: the file as it was, no temporary left.
    OutputFile f(path);
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(f.isStream() || f.isInPlace());
    ASSERT_TRUE(f.write("half", 4));
  }
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(names(), QStringList{"t.csv"});

  OutputFile f(path);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.write("new bytes", 9));
  EXPECT_EQ(read(path), "old") << "nothing changes before the commit";
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read(path), "new bytes");
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(mode(path) & 07777, 0640u);
  EXPECT_EQ(names(), QStringList{"t.csv"});
}

TEST_F(FileOutput, ALinkIsKeptAndTheFileItNamesGetsTheNewBytes) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
  const QByteArray real = at("data/real.csv"), link = at("link.csv");
  put(real, "old bytes", 0640);
  ASSERT_EQ(::symlink("data/real.csv", link.constData()), 0);
  OutputFile f(link);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.write("new", 3));
  ASSERT_TRUE(f.commit());
  EXPECT_TRUE(S_ISLNK(mode(link))) << "the link stays a link";
  char target[64] = {};
  EXPECT_GT(::readlink(link.constData(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "data/real.csv");
  EXPECT_EQ(read(real), "new");
  EXPECT_EQ(mode(real) & 07777, 0640u);
  EXPECT_EQ(names(), QStringList({"data", "link.csv"}));
  EXPECT_EQ(
      QDir(dir.filePath(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList{"real.csv"});
}

TEST_F(FileOutput, InPlaceTheFileHoldsTheOldBytesOrTheNewNeverACut) {
  // A file the user may write in a folder the user may not: written in place,
  // under a file-size limit (SIGXFSZ at its default action) that is a full disk.
  const struct {
    const char* what;
    // With old 2700 and limit 1024, only the first 1024 bytes can be overwritten, and only those
    // can be written back under the same limit; had the file been cut to zero first, bytes 1024 to
    // 2699 would be lost. With old 200 and limit 500 the file can grow to 500 bytes and must
    // shrink to 200 again.
    int old, limit, table;  // limit 0: none
    bool committed;
  } cases[] = {
      {"the limit past the old size", 200, 500, 4096, false},
      {"the limit below the old size", 2700, 1024, 4096, false},
      {"a shorter table cuts the old tail", 2700, 0, 100, true},
      {"a longer table", 100, 0, 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray path = at("keep.csv");
    QByteArray old;
    // A running alphabet, so that bytes put back at a wrong offset differ from the original.
    for (int i = 0; i < c.old; ++i) old += char('a' + i % 26);
    const QByteArray table(c.table, 'n');
    put(path, old, 0666);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0555);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Root would pass over the folder's 0555 and get a temporary file. The group changes first,
      // while the process still has the right to do it.
      if (::geteuid() == 0 && ::setresgid(65534, 65534, 65534) != 0) ::_exit(10);
      if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
      if (c.limit) {
        const rlimit limit{rlim_t(c.limit), rlim_t(c.limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      int code = 0;
      {
        // The inner scope matters: _exit runs no destructors, so f has to end before it for the
        // earlier bytes to be put back.
        OutputFile f(path);
        if (!f.open() || !f.isInPlace()) code = 11;
        else if (f.write(table.constData(), size_t(table.size())) != c.committed) code = 12;
        else if (!c.committed && (f.error().fault != common::Fault::Write || f.error().err != EFBIG)) code = 13;
        else if (c.committed && !f.commit()) code = 14;
      }  // an uncommitted f's end puts the earlier bytes back
      ::_exit(code);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waiting comes before the folder is made writable again, or the child could still find a way
    // to make a temporary file.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // A SIGXFSZ left at its default action would kill the child, so a normal exit also proves that
    // the signal was held off.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 10) << "cannot become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "11: not in place, 12: the write's outcome, 13: another error, 14: commit failed";
    EXPECT_EQ(read(path), c.committed ? table : old);
    EXPECT_EQ(names(), QStringList{"keep.csv"});
  }
}

TEST_F(FileOutput, AFifoIsAStreamAndNeverReplacedOrWaitedOn) {
  const QByteArray fifo = at("f");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  {
    // Nobody reads: refused at once, not a wait.
    OutputFile f(fifo);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.error().err, ENXIO);
    EXPECT_EQ(f.error().reason(), QStringLiteral("nobody reads from it"));
  }
  // O_NONBLOCK lets the reading end open with no writer there; a plain open would block this
  // single thread for good.
  const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile f(fifo);
  ASSERT_TRUE(f.open());
  EXPECT_TRUE(f.isStream());
  ASSERT_TRUE(f.write("a,b\r\n", 5));
  ASSERT_TRUE(f.commit());
  char got[16] = {};
  // Five of the sixteen zeroed bytes are filled, so got is still a terminated string for the next
  // check.
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "a,b\r\n");
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(mode(fifo)));
  EXPECT_EQ(names(), QStringList{"f"});
}

TEST_F(FileOutput, OnlyARegularFileWithinTheLimitIsRead) {
  const QByteArray fifo = at("f"), big = at("big.bin"), fits = at("fits.bin");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  put(big, QByteArray(101, 'x'), 0644);
  put(fits, QByteArray(100, 'x'), 0644);
  // No writer has this FIFO open, so a plain blocking open for reading would hang the test instead
  // of failing it.
  EXPECT_EQ(common::readRegularFile(fifo, 100).failure.reason(), QStringLiteral("not a regular file"));
  // The limit is inclusive: 101 bytes are refused, 100 are read.
  EXPECT_EQ(common::readRegularFile(big, 100).failure.reason(), QStringLiteral("longer than 100 bytes"));
  const common::ReadResult r = common::readRegularFile(fits, 100);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, QByteArray(100, 'x'));
}

}  // namespace
