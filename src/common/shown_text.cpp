/*
 * Walks the bytes, taking a character's length from its first byte, and appends either the decoded
 * text or one escaped byte.
 */
#include "common/shown_text.h"

#include <QFile>
#include <QStringDecoder>

namespace common {

QString shownPath(const QByteArray& path) {
  QString shown;
  for (qsizetype i = 0; i < path.size();) {
    qsizetype n = 1;
    const uchar c = uchar(path[i]);
    if (c >= 0xC2 && c <= 0xF4) n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const QByteArray piece = path.mid(i, n);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(piece);
    const char16_t u = text.isEmpty() ? 0 : text.front().unicode();
    // C1 controls and the line and paragraph separators break a line too.
    const bool control = n == 1 ? c < 0x20 || c >= 0x7F : (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029;
    // A rejected piece costs only its first byte and the rest is tried again: C3 41 gives \xc3 and
    // then A, and a sequence cut short by the end of the name is escaped byte by byte.
    if (!control && !utf8.hasError() && piece.size() == n) {
      shown += text;
      i += n;
    } else {
      shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
      ++i;
    }
  }
  return shown;
}

QString shownPath(const QString& path) { return shownPath(QFile::encodeName(path)); }

}  // namespace common
