// The window program's command line: every mistake named with what it needs.
#include "app/options.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowOptions, EachMistakeSaysWhatTheOptionNeeds) {
  struct Case {
    QList<QByteArray> args;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {{"--lang"}, "--lang needs zh or en: --lang=zh or --lang=en"},
      {{"--lang=fr"}, "--lang= needs zh or en"},
      {{"--lang="}, "--lang= needs zh or en"},
      {{"--trace"}, "--trace needs a file: --trace=FILE"},
      {{"--trace="}, "--trace= needs a file"},
      {{"--colour\n\x1b[31m"}, "unknown option: --colour\\x0a\\x1b[31m"},
      {{"--lang=en", "--simulate", "t.csv"}, ""},
  };
  for (const Case& c : cases) {
    QList<QByteArray> args{"phylomet"};
    args += c.args;
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const app::Options o = app::parseOptions(args);
    EXPECT_EQ(o.error.toStdString(), c.error);
  }
  EXPECT_EQ(app::parseOptions(QList<QByteArray>{"phylomet", "--lang=en"}).language, i18n::Language::English);
}

}  // namespace
