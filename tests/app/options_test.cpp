// The window program's command line: one file to open, and every mistake named
// with what it needs.
#include "app/options.h"
#include "library/library.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Error texts are compared whole, so rewording a message in parseOptions means changing its row
// here too.
TEST(WindowOptions, EachMistakeSaysWhatTheOptionNeeds) {
  struct Case {
    // The arguments without the program's name, which the loop puts in front.
    QList<QByteArray> args;
    const char* error;  // empty: accepted
  };
  // An option without "=" and one with nothing after it get different texts: "--trace" shows the
  // full form to type, "--trace=" only says what is lacking. In the "--colour" row the line feed
  // and the escape byte must come back spelled out as \x0a and \x1b, so the message stays on one
  // line and sends no control codes to a terminal. The last row shows that "--simulate" is
  // accepted without a value.
  const Case cases[] = {
      {{"--lang"}, "--lang needs zh or en: --lang=zh or --lang=en"},
      {{"--lang=fr"}, "--lang= needs zh or en"},
      {{"--lang="}, "--lang= needs zh or en"},
      {{"--trace"}, "--trace needs a file: --trace=FILE"},
      {{"--trace="}, "--trace= needs a file"},
      {{"--log"}, "--log needs a file: --log=FILE"},
      {{"--log="}, "--log= needs a file"},
      {{"--colour\n\x1b[31m"}, "unknown option: --colour\\x0a\\x1b[31m"},
      {{"--library"}, "--library needs a file: --library=FILE"},
      {{"--library="}, "--library= needs a file"},
      {{"--library=a.sqlite", "--no-library"}, "--library= and --no-library exclude each other"},
      {{"--settings"}, "--settings needs a file: --settings=FILE"},
      {{"--settings="}, "--settings= needs a file"},
      {{"--lang=en", "--simulate", "--settings=s.ini", "t.csv"}, ""},
  };
  for (const Case& c : cases) {
    // parseOptions takes the whole command line, so element 0 is the program's name and must not
    // count as the file to open.
    QList<QByteArray> args{"phylomet"};
    args += c.args;
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const app::Options o = app::parseOptions(args);
    EXPECT_EQ(o.error.toStdString(), c.error);
  }
  EXPECT_EQ(app::parseOptions(QList<QByteArray>{"phylomet", "--lang=en"}).language, i18n::Language::English);
  // The log's name as the system's bytes, not UTF-8.
  EXPECT_EQ(app::parseOptions(QList<QByteArray>{"phylomet", "--log=/tmp/\xe6x.log"}).logFile, "/tmp/\xe6x.log");
  // 0xe6 opens a multi-byte sequence in UTF-8 and "s" cannot continue it, so a detour through
  // UTF-8 text would change the name. The letter after the escape matters: a hex digit there would
  // be read as part of \xe6.
  EXPECT_EQ(app::parseOptions(QList<QByteArray>{"phylomet", "--settings=/tmp/\xe6s.ini"}).settingsFile,
            "/tmp/\xe6s.ini");
  EXPECT_TRUE(app::usageText().contains(QLatin1String("--settings=FILE")));
}

TEST(WindowOptions, TheLibraryIsTheUsersOwnUnlessNamedOrRefused) {
  const QString own = library::defaultLibraryPath();
  // An empty default would make the two comparisons below expect the same thing, and they could no
  // longer tell the user's library from none.
  ASSERT_FALSE(own.isEmpty());
  EXPECT_EQ(app::chosenLibrary(app::parseOptions(QList<QByteArray>{"phylomet"})), own);
  EXPECT_EQ(app::chosenLibrary(app::parseOptions(QList<QByteArray>{"phylomet", "--no-library"})), QString());
  // The name as the system's bytes, as the other paths are taken.
  const app::Options named = app::parseOptions(QList<QByteArray>{"phylomet", "--library=/tmp/\xe6x.sqlite"});
  EXPECT_EQ(named.libraryFile, "/tmp/\xe6x.sqlite");
  // The option keeps raw bytes and chosenLibrary turns them into a path. The expected value is
  // decoded in the same way, so the check does not depend on how the system's encoding reads 0xe6.
  EXPECT_EQ(app::chosenLibrary(named), QFile::decodeName("/tmp/\xe6x.sqlite"));
  EXPECT_TRUE(app::usageText().contains(QLatin1String("--library=FILE")));
  EXPECT_TRUE(app::usageText().contains(QLatin1String("--no-library")));
}

TEST(WindowOptions, OneFileAndTheWrongForms) {
  const struct {
    const char* what;
    QStringList args;
    const char* error;     // empty: accepted
    const char* openFile;  // what is opened
  } cases[] = {
      {"one file", {"a.csv"}, "", "a.csv"},
      {"a file and the simulated instrument", {"--simulate=img.bin", "a.csv"}, "", "a.csv"},
      {"a second file", {"a.csv", "b.csv"}, "unknown option: b.csv", "a.csv"},
      {"--simulate= without a file", {"--simulate="}, "--simulate= needs an image file", ""},
      {"--trace= without a file", {"--trace="}, "--trace= needs a file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList args = c.args;
    args.prepend(QStringLiteral("phylomet"));
    const app::Options o = app::parseOptions(args);
    EXPECT_EQ(o.error, QLatin1String(c.error));
    // Checked for refused command lines too: with "a.csv b.csv" the error names b.csv while
    // openFile keeps a.csv.
    EXPECT_EQ(o.openFile, QLatin1String(c.openFile));
  }
}

}  // namespace
