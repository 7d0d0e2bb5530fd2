// The window's command line: one file to open, and the forms that are wrong.
#include "app/options.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(o.openFile, QLatin1String(c.openFile));
  }
}

}  // namespace
