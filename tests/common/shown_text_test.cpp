// Paths in messages: one line of readable text whatever bytes a name holds.
#include "common/shown_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownPath, ControlsAndBytesThatAreNotTextAreEscaped) {
  struct Case {
    QByteArray path;
    const char* shown;
  };
  const Case cases[] = {
      {"data/GH_O_20240618.csv", "data/GH_O_20240618.csv"},
      {"杨树.csv", "杨树.csv"},
      {"two\nlines.csv", "two\\x0alines.csv"},
      {"cr\rtab\t.csv", "cr\\x0dtab\\x09.csv"},
      {"\x1b]0;title\x07.csv", "\\x1b]0;title\\x07.csv"},
      {"del\x7f.csv", "del\\x7f.csv"},
      {"gb\xd1\xee.csv", "gb\\xd1\\xee.csv"},  // GB2312 bytes, not UTF-8
      {"c1\xc2\x9b"
       "31m.csv",
       "c1\\xc2\\x9b31m.csv"},                          // U+009B, a terminal's CSI
      {"ls\xe2\x80\xa8.csv", "ls\\xe2\\x80\\xa8.csv"},  // U+2028, a line separator
      {"cut\xe6\x9d", "cut\\xe6\\x9d"},                 // a character cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(common::shownPath(c.path).toStdString(), c.shown);
  }
  EXPECT_EQ(common::shownPath(QStringLiteral("a\nb.csv")), QStringLiteral("a\\x0ab.csv"));
}

}  // namespace
