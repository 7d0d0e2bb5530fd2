// The program's file calls as every system must give them: a save replaces
// a file whole, even one this program still holds open; names outside ASCII
// reach the disk as typed; a cancelled save leaves nothing; a folder is
// never read as a file; two spellings of one file are one file.
#include "common/file_identity.h"
#include "common/output_file.h"
#include "common/read_file.h"
#include "common/sys_file.h"
#include "support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using common::OutputFile;
using testing_support::readAll;
using testing_support::writeFile;

struct FileCalls : ::testing::Test {
  QTemporaryDir dir;
  QString at(const QString& name) const { return dir.filePath(name); }
  QStringList names() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
};

TEST_F(FileCalls, NamesOutsideAsciiAreWrittenReadAndReplacedAsTyped) {
  for (const QString& name :
       {QStringLiteral("数据表.csv"), QStringLiteral("Blatt grün ℃.csv"), QStringLiteral("a b.csv")}) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray path = QFile::encodeName(at(name));
    writeFile(at(name), "old");
    ASSERT_FALSE(common::saveFile(path, [](const auto& sink) { return sink("new", 3); }));
    EXPECT_EQ(readAll(at(name)), "new");
    const common::ReadResult r = common::readRegularFile(path, 100);
    ASSERT_TRUE(r.ok) << r.failure.reason().toStdString();
    EXPECT_EQ(r.bytes, "new");
    EXPECT_TRUE(names().contains(name)) << names().join(' ').toStdString();
  }
  EXPECT_EQ(names().size(), 3) << "no temporary left: " << names().join(' ').toStdString();
}

TEST_F(FileCalls, AFileKeptOpenForWritingStillTakesItsPlace) {
  // monitor --csv: the log goes on growing after its head replaced the earlier file.
  writeFile(at("log.csv"), "an earlier, longer log");
  OutputFile f(QFile::encodeName(at("log.csv")));
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.write("head\n", 5));
  ASSERT_TRUE(f.commit(true)) << f.error().reason().toStdString();
  ASSERT_TRUE(f.write("row 1\n", 6));
  ASSERT_TRUE(f.write("row 2\n", 6));
  EXPECT_EQ(readAll(at("log.csv")), "head\nrow 1\nrow 2\n");
  EXPECT_EQ(names(), QStringList{"log.csv"});
}

TEST_F(FileCalls, AFailedOrCancelledSaveLeavesTheEarlierFileAndNoTemporary) {
  writeFile(at("t.csv"), "kept");
  common::saveFile(QFile::encodeName(at("t.csv")), [](const auto& sink) { return sink("ha", 2) && false; });
  EXPECT_EQ(readAll(at("t.csv")), "kept");
  {
    OutputFile f(QFile::encodeName(at("new.csv")));
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("half", 4));
  }
  EXPECT_EQ(names(), QStringList{"t.csv"});
}

TEST_F(FileCalls, AFolderIsNeitherReadNorWrittenAsAFile) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  const QByteArray folder = QFile::encodeName(at("sub"));
  const common::ReadResult r = common::readRegularFile(folder, 100);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure.fault, common::Fault::Read);
  EXPECT_EQ(r.failure.err, EISDIR);
  OutputFile f(folder);
  EXPECT_FALSE(f.open());
  EXPECT_EQ(f.error().err, EISDIR);
  EXPECT_EQ(common::pathKind(folder), common::PathKind::Directory);
  EXPECT_EQ(common::pathKind(QFile::encodeName(at("none"))), common::PathKind::Missing);
}

TEST_F(FileCalls, TwoSpellingsOfOneFileAreOneFileAndTwoFilesAreTwo) {
  writeFile(at("a.csv"), "a");
  writeFile(at("b.csv"), "b");
  QDir::setCurrent(dir.path());
  const auto a = common::fileIdentity(QFile::encodeName(at("a.csv")));
  ASSERT_TRUE(a);
  EXPECT_EQ(common::fileIdentity("a.csv"), a);
  EXPECT_NE(common::fileIdentity(QFile::encodeName(at("b.csv"))), a);
  // Not there yet: its folder and its name.
  EXPECT_EQ(common::fileIdentity("c.csv"), common::fileIdentity(QFile::encodeName(at("c.csv"))));
  EXPECT_NE(common::fileIdentity("c.csv"), common::fileIdentity("d.csv"));
#ifdef _WIN32
  EXPECT_EQ(common::fileIdentity(QFile::encodeName(QDir::toNativeSeparators(at("a.csv")))), a);
#endif
}

}  // namespace
