// The window's words for what failed: the file's name, what went wrong in the
// interface language, and the system's reason.
#include "app/failure_words.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using common::Failure;
using common::Fault;

// The fault and the error number choose the words together: a failed write speaks of disk space
// for EFBIG and ENOSPC but of a general write failure for EIO. ENXIO and EINTR get a reason in the
// program's own words. Only the last part of the path is shown, and a failed rendering names
// neither file nor reason.
TEST(FailureWords, ASaveSaysTheFileWhatWentWrongAndTheSystemsReason) {
  const struct {
    Failure failure;
    const char* text;
  } cases[] = {
      {{Fault::Write, EFBIG, "/tmp/x/out.csv"}, "out.csv: 磁盘空间不足 (File too large)"},
      {{Fault::Write, ENOSPC, "out.csv"}, "out.csv: 磁盘空间不足 (No space left on device)"},
      {{Fault::Write, EIO, "out.csv"}, "out.csv: 写入失败 (Input/output error)"},
      {{Fault::Open, ENOENT, "/tmp/missing/out.csv"}, "out.csv: 无法创建或打开文件 (No such file or directory)"},
      {{Fault::Open, EACCES, "/locked/out.csv"}, "out.csv: 没有写入权限 (Permission denied)"},
      {{Fault::Open, ENXIO, "fifo"}, "fifo: 无法创建或打开文件 (nobody reads from it)"},
      {{Fault::Replace, EXDEV, "a/b.csv"}, "b.csv: 无法替换原文件 (Invalid cross-device link)"},
      {{Fault::Interrupted, EINTR, "b.csv"}, "b.csv: 保存被中断 (interrupted)"},
      {{Fault::Render, 0, "f.png"}, "图形无法生成"},
      // A name that is no text stays one line and says where its bytes were.
      {{Fault::Write, ENOSPC, "/tmp/a\nb.csv"}, "a\\x0ab.csv: 磁盘空间不足 (No space left on device)"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::saveFailureText(c.failure), QString::fromUtf8(c.text)) << c.text;
}

TEST(FailureWords, AReadSaysWhyWithoutTheName) {
  EXPECT_EQ(app::readFailureText({Fault::NotRegular, 0, "fifo"}), QStringLiteral("不是普通文件"));
  // The fourth value is the limit in bytes, put into the text as plain digits without grouping.
  EXPECT_EQ(app::readFailureText({Fault::TooLong, 0, "big.csv", 67108864}),
            QStringLiteral("文件过大(超过67108864字节)"));
  EXPECT_EQ(app::readFailureText({Fault::Read, EACCES, "x.csv"}), QStringLiteral("Permission denied"));
}

TEST(FailureWords, TheLibrarySaysItsFileWhatIsWrongAndTheReason) {
  // Here the fourth value is the library's version, 3, which ends up in the reason.
  Failure newer{Fault::NewerLibrary, 0, "/home/u/lib.sqlite", 3};
  Failure damaged{Fault::Corrupt, 0, "lib.sqlite"};
  // The detail is set apart from the braces and follows "damaged:" in the expected text.
  damaged.detail = QStringLiteral("database disk image is malformed");
  const struct {
    Failure failure;
    const char* text;
  } cases[] = {
      {{Fault::NotLibrary, 0, "/tmp/x/notes.txt"}, "notes.txt: 不是本程序的测量数据库 (not a measurement library)"},
      {newer, "lib.sqlite: 由更新版本的 Phylomet 建立 (made by a newer Phylomet (library version 3))"},
      {{Fault::Locked, 0, "lib.sqlite"}, "lib.sqlite: 正被另一个程序占用 (in use by another program)"},
      {damaged, "lib.sqlite: 数据库已损坏 (damaged: database disk image is malformed)"},
      {{Fault::Write, ENOSPC, "lib.sqlite"}, "lib.sqlite: 磁盘空间不足 (No space left on device)"},
      {{Fault::Open, EACCES, "lib.sqlite"}, "lib.sqlite: 没有读写权限 (Permission denied)"},
      {{Fault::Open, EISDIR, "lib.sqlite"}, "lib.sqlite: 无法打开或建立数据库 (Is a directory)"},
      // Without a file in the failure, the library's own name.
      {{Fault::Database, EIO}, "mine.sqlite: 数据库出错 (Input/output error)"},
  };
  // The path passed here is only a fallback: the last row has no file of its own and so shows
  // "mine.sqlite", while the others keep the name in their failure.
  for (const auto& c : cases)
    EXPECT_EQ(app::libraryFailureText(c.failure, QStringLiteral("/home/u/mine.sqlite")), QString::fromUtf8(c.text))
        << c.text;
}

}  // namespace
