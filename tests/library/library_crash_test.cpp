// The library when things go wrong around it: a process killed in the middle
// of an import, a full disk, two processes importing at the same moment. Each
// runs in forked children; the library must hold every import whole or not at all.
#include "library_fixtures.h"

#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace library;
using namespace library_test;

namespace {

class LibraryCrashTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }
};

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A child that opens the library and imports image, killing itself once
// killAfter records are stored.
pid_t importAndDie(const QString& path, const QByteArray& image, qint64 killAfter) {
  const pid_t child = fork();
  if (child != 0) return child;
  auto o = Library::open(path);
  if (!o.library) _exit(2);
  o.library->importImage(imageSource(), image, [&](qint64 done) {
    if (done >= killAfter) kill(getpid(), SIGKILL);
  });
  _exit(3);  // the import ended before the kill
}

TEST_F(LibraryCrashTest, KilledImportLeavesNothingAndEarlierImportsWhole) {
  // Killed during the very first import: the library is still sound, and empty.
  const pid_t first = importAndDie(path(), numberedImage(0, 6000), 3000);
  ASSERT_GT(first, 0);
  int status = waitFor(first);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  {
    auto lib = openLibrary(path());
    ASSERT_TRUE(lib);
    EXPECT_FALSE(lib->check());
    EXPECT_TRUE(lib->imports().empty());
    EXPECT_TRUE(lib->find({}).entries.empty());
  }

  const QByteArray kept = numberedImage(0, 2500);
  {
    auto lib = openLibrary(path());
    ASSERT_FALSE(lib->importImage(imageSource(), kept).failure);
  }
  // Killed during the second: the first is as it was.
  const pid_t second = importAndDie(path(), numberedImage(1000, 8000), 5000);
  ASSERT_GT(second, 0);
  status = waitFor(second);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  EXPECT_FALSE(lib->check());
  const std::vector<ImportInfo> imports = lib->imports();
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(lib->raw(imports[0].id), kept);
  EXPECT_EQ(lib->find({}).entries.size(), 2500u);
  // And it takes the next import.
  const ImportOutcome next = lib->importImage(imageSource(), numberedImage(1000, 8000));
  ASSERT_FALSE(next.failure);
  EXPECT_EQ(next.newRecords, 6500);
}

// As root, in a private mount namespace, the library on a 2 MB tmpfs: an
// import that does not fit fails clearly and leaves the library as it was.
TEST_F(LibraryCrashTest, FullDiskFailsTheImportAndKeepsTheLibrary) {
  if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs needs root (a private mount namespace)";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    FILE* out = fdopen(fds[1], "w");
    const auto finish = [&](int code, const std::string& what) {
      std::fputs(what.c_str(), out);
      std::fclose(out);
      _exit(code);
    };
    if (unshare(CLONE_NEWNS) != 0) finish(10, "unshare: " + std::string(strerror(errno)));
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      finish(10, "private mounts: " + std::string(strerror(errno)));
    const QByteArray folder = QFile::encodeName(dir.path());
    if (mount("phylomet-full", folder.constData(), "tmpfs", 0, "size=2m") != 0)
      finish(10, "tmpfs: " + std::string(strerror(errno)));
    auto o = Library::open(dir.filePath(QStringLiteral("library.sqlite")));
    if (!o.library) finish(1, "open: " + o.failure.reason().toStdString());
    Library& lib = *o.library;
    const QByteArray small = numberedImage(0, 500);
    if (lib.importImage(imageSource(), small).failure) finish(1, "the small import failed");
    const ImportOutcome big = lib.importImage(imageSource(), numberedImage(500, 60000));
    std::string report = "big import: " + big.failure.reason().toStdString() + "\n";
    if (!big.failure) finish(1, report + "the big import fitted into 2 MB");
    if (!(big.failure.fault == common::Fault::Write && big.failure.err == ENOSPC) &&
        big.failure.fault != common::Fault::Database)
      finish(1, report + "not a full-disk failure");
    for (int round = 0; round < 2; ++round) {
      // Again after opening it anew.
      std::unique_ptr<Library> again;
      Library* l = &lib;
      if (round == 1) {
        o.library.reset();
        Library::Opened reopened = Library::open(dir.filePath(QStringLiteral("library.sqlite")));
        if (!reopened.library) finish(1, report + "reopen: " + reopened.failure.reason().toStdString());
        again = std::move(reopened.library);
        l = again.get();
      }
      if (common::Failure f = l->check()) finish(1, report + "check: " + f.reason().toStdString());
      const std::vector<ImportInfo> imports = l->imports();
      if (imports.size() != 1) finish(1, report + std::to_string(imports.size()) + " imports");
      if (l->raw(imports[0].id) != small) finish(1, report + "the first image changed");
      if (l->find({}).entries.size() != 500) finish(1, report + "records lost or added");
    }
    finish(0, report);
  }
  close(fds[1]);
  QByteArray said;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
  close(fds[0]);
  const int status = waitFor(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << said.toStdString();
  EXPECT_EQ(WEXITSTATUS(status), 0) << said.toStdString();
}

// Two processes importing different images at the same moment: the second
// waits for the first, and both imports are whole.
TEST_F(LibraryCrashTest, TwoProcessesImportAtOnce) {
  ASSERT_TRUE(openLibrary(path()));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const QByteArray images[2] = {numberedImage(0, 30000), numberedImage(20000, 30000)};
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      close(go[1]);
      auto o = Library::open(path());
      if (!o.library) _exit(2);
      char start;
      if (read(go[0], &start, 1) != 1) _exit(3);
      const ImportOutcome r = o.library->importImage(imageSource(), images[i]);
      if (r.failure) {
        std::fprintf(stderr, "child %d: %s\n", i, qPrintable(r.failure.reason()));
        _exit(4);
      }
      _exit(r.records == 30000 ? 0 : 5);
    }
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  for (pid_t c : children) {
    const int status = waitFor(c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto lib = openLibrary(path());
  ASSERT_TRUE(lib);
  EXPECT_FALSE(lib->check());
  const std::vector<ImportInfo> imports = lib->imports();
  ASSERT_EQ(imports.size(), 2u);
  EXPECT_EQ(imports[0].newRecords + imports[1].newRecords, 50000);
  for (const ImportInfo& info : imports) {
    RecordFilter f;
    f.importId = info.id;
    EXPECT_EQ(lib->find(f).entries.size(), 30000u);
  }
  EXPECT_EQ(lib->find({}).entries.size(), 50000u);
}

}  // namespace
