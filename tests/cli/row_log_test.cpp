// monitor --csv's file written again: the new rows alone, none of an earlier,
// longer file's tail, whether replaced beside a temporary file or in place.
#include "cli/row_log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs cli::RowLog over a 5000-byte file in a child process and checks from the parent what is
// left on disk. The parent sets the folder's mode, which decides whether a temporary file can be
// made there, then forks. The child opens, starts and writes the log and answers only through its
// exit code, which the parent collects before it reads the file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(RowLog, WrittenAgainOverALongerFileItKeepsNoneOfItsTail) {
  const struct {
    const char* what;
    bool folderWritable;  // false: the file is written in place
  } cases[] = {{"beside a temporary file", true}, {"in place", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/m.csv");
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(5000, 'o'));
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    if (!c.folderWritable) ::chmod(QFile::encodeName(folder).constData(), 0555);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Root passes over the folder's 0555, so the child gives up root first; the group goes
      // before the user, since setgid would be refused afterwards.
      if (!c.folderWritable && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
      cli::RowLog log;
      if (!log.open(QFile::encodeName(path), true)) ::_exit(11);
      // _exit runs no destructor, so the rows must have left the process by the time write
      // returns.
      if (!log.start("head\r\n") || !log.write("1,2\r\n") || !log.write("3,4\r\n")) ::_exit(12);
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: not opened, 12: not written";
    EXPECT_EQ(readAll(path), "head\r\n1,2\r\n3,4\r\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"m.csv"});
  }
}

}  // namespace
