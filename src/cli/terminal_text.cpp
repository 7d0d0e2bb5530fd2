/*
 * Escapes control bytes in text bound for a terminal, even where a sequence is split between two
 * pieces. pass() holds back a CR or a C2 until the next byte settles its meaning, so finish() must
 * follow the last piece or that byte is lost. forTerminal() wraps a producer this way, and
 * terminalLine() treats a single string.
 */
#include "cli/terminal_text.h"

#include <memory>
#include <unistd.h>

namespace cli {

namespace {

void appendEscaped(QByteArray& out, uchar c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

bool isC0OrDel(uchar c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

QByteArray TerminalCsv::pass(QByteArrayView piece) {
  QByteArray out;
  out.reserve(piece.size() + 16);
  for (const char ch : piece) {
    const auto c = uchar(ch);
    if (afterCr_) {
      // CR LF ends a row; a CR of its own would overwrite the line.
      afterCr_ = false;
      if (c == '\n') {
        out += "\r\n";
        continue;
      }
      // The CR stood alone; c itself still goes through the checks below.
      appendEscaped(out, '\r');
    }
    if (afterC2_) {
      afterC2_ = false;
      // C2 9B comes out as \xc2\x9b, while C2 B5 passes unchanged.
      if (c >= 0x80 && c < 0xA0) {
        appendEscaped(out, 0xC2);
        appendEscaped(out, c);
        continue;
      }
      out += char(0xC2);
    }
    if (utf8_ && c == 0xC2) {
      afterC2_ = true;
      continue;
    }
    // GB2312 trail bytes are 0x40 and above: a quote or a control byte is always one.
    if (c == '"') quoted_ = !quoted_;
    // A doubled quote inside a field flips quoted_ twice, leaving it as it was.
    const bool lineEnd = !quoted_ && !lineEndsToo_;
    if (lineEnd && c == '\r') afterCr_ = true;
    else if (isC0OrDel(c) && !(lineEnd && c == '\n')) appendEscaped(out, c);
    else out += ch;
  }
  return out;
}

QByteArray TerminalCsv::finish() {
  QByteArray out;
  if (afterCr_) appendEscaped(out, '\r');
  if (afterC2_) out += char(0xC2);
  afterCr_ = afterC2_ = false;
  return out;
}

Producer forTerminal(const QByteArray& path, bool utf8, Producer produce) {
  if (path != "-" || !isTerminal(STDOUT_FILENO)) return produce;
  return [utf8, produce = std::move(produce)](const Sink& sink) {
    TerminalCsv t(utf8);
    const auto put = [&sink](const QByteArray& b) { return b.isEmpty() || sink(b.constData(), b.size()); };
    // The held-back byte is sent only if produce succeeded.
    return produce([&](const char* d, qsizetype n) { return put(t.pass(QByteArrayView(d, n))); }) && put(t.finish());
  };
}

QByteArray terminalLine(QByteArrayView line) {
  TerminalCsv t(true, true);
  return t.pass(line) + t.finish();
}

}  // namespace cli
