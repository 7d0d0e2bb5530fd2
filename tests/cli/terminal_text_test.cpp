// Text for a terminal: control bytes in names shown as \xNN, the CSV's own
// line ends kept, GB2312 characters left alone.
#include "cli/cli_options.h"
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace {

// Feeds raw bytes through cli::TerminalCsv and compares the joined output with the text expected
// on a terminal. Each row of the table makes a fresh converter, hands it the pieces in order
// through pass and ends with finish, so what it holds over between pieces counts in the result.
// The second test takes terminalLine and shownPath, which get a whole text in one call.
TEST(TerminalText, ControlBytesInCellsAreShownAndLineEndsKept) {
  const struct {
    const char* what;
    // With false, C2 9B is one GB2312 character and passes; with true it is the control U+009B and
    // both its bytes are shown.
    bool utf8;
    QList<QByteArray> pieces;  // as the writer hands them on
    QByteArray shown;
  } cases[] = {
      {"colour", true, {"\x1b[31mRED0001,1\r\n"}, "\\x1b[31mRED0001,1\r\n"},
      {"title", true, {"\x1b]0;owned\x07T0001,\n"}, "\\x1b]0;owned\\x07T0001,\n"},
      {"quoted line breaks", true, {"\"A\r\nB0001\",x\r\n"}, "\"A\\x0d\\x0aB0001\",x\r\n"},
      {"a lone CR outside quotes", true, {"A\rB0001,\r\n"}, "A\\x0dB0001,\r\n"},
      {"CR LF split between pieces", true, {"A,\r", "\nB,\r"}, "A,\r\nB,\\x0d"},
      {"tab, backspace, DEL, NUL",
       true,
       {QByteArray("a\tb\bc\x7F"
                   "d\0e,\n",
                   11)},
       "a\\x09b\\x08c\\x7fd\\x00e,\n"},
      {"C1 CSI in UTF-8",
       true,
       {"\xC2\x9B"
        "31mX,\n"},
       "\\xc2\\x9b31mX,\n"},
      {"C1 split between pieces",
       true,
       {"X\xC2",
        "\x9B"
        "2J,\n"},
       "X\\xc2\\x9b2J,\n"},
      {"a C2 letter split between pieces", true, {"X\xC2", "\xA0Y,\n"}, "X\xC2\xA0Y,\n"},
      {"a lone C2 at the end", true, {"X\xC2"}, "X\xC2"},
      {"UTF-8 text", true, {"杨树,Blattä,\n"}, "杨树,Blattä,\n"},
      {"GB2312 C2 9B is a character",
       false,
       {"\xC2\x9B"
        "0001,\x1b,\r\n"},
       "\xC2\x9B"
       "0001,\\x1b,\r\n"},
  };
  for (const auto& c : cases) {
    cli::TerminalCsv t(c.utf8);
    QByteArray got;
    for (const QByteArray& p : c.pieces) got += t.pass(p);
    // A CR that ends a piece is undecided until the next byte: the one after "B," becomes \x0d
    // only here, when no LF can follow.
    got += t.finish();
    EXPECT_EQ(got, c.shown) << c.what;
  }
}

TEST(TerminalText, ALineAndAPathShowEveryControlByte) {
  EXPECT_EQ(cli::terminalLine("file=\x1b[2J\r\nX\xC2\x9B  PAR=0"), "file=\\x1b[2J\\x0d\\x0aX\\xc2\\x9b  PAR=0");
  EXPECT_EQ(cli::terminalLine("杨树 \"q\" \n"), "杨树 \"q\" \\x0a") << "a quote lets no line end through";
  EXPECT_EQ(cli::shownPath("a\x1b[31m\xC2\x9B\xC2\xA0.csv"), QStringLiteral("a\\x1b[31m\\xc2\\x9b\u00A0.csv"));
}

}  // namespace
