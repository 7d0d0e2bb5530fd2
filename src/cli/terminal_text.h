// Text bound for a terminal. A table's names come from the instrument or a
// file and may hold control bytes: ESC starts a sequence that recolours or
// retitles the terminal, CR overwrites a line. On a terminal such bytes are
// shown as \xNN, as paths are; files and pipes get the exact bytes.
#pragma once

#include "cli/output.h"

#include <QByteArray>
#include <QByteArrayView>

namespace cli {

bool isTerminal(int fd);

// A CSV stream in pieces, for a terminal: every control byte (C0, DEL and,
// in UTF-8, the C1 range U+0080-U+009F) shown as \xNN, except the line ends
// between rows ("\n" or "\r\n" outside quotes). In GB2312 the bytes C2 80-9F
// are a character, not a control.
class TerminalCsv {
 public:
  explicit TerminalCsv(bool utf8, bool lineEndsToo = false) : utf8_(utf8), lineEndsToo_(lineEndsToo) {}
  QByteArray pass(QByteArrayView piece);
  // What the last piece left pending (a C2 or a CR at its end).
  QByteArray finish();

 private:
  bool utf8_;
  bool lineEndsToo_;  // plain text, not CSV: no line end is kept
  bool quoted_ = false;
  bool afterC2_ = false;
  bool afterCr_ = false;
};

// What produce writes to path, escaped as above when path is standard output
// ("-") on a terminal; produce itself otherwise.
Producer forTerminal(const QByteArray& path, bool utf8, Producer produce);

// One line of text for a terminal: every control byte escaped, as above (UTF-8).
QByteArray terminalLine(QByteArrayView line);

}  // namespace cli
