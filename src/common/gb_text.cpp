#include "common/gb_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace common {

QString fromGb(const char* bytes, qsizetype size) {
  QStringDecoder dec("GBK");
  if (!dec.isValid()) return QString::fromLatin1(bytes, size);
  QString text = dec.decode(QByteArrayView(bytes, size));
  // A name may end in the first byte of a character: show U+FFFD for it, as
  // the decoder does for it in the middle of a CSV line.
  const QString tail = dec.decode(QByteArrayView(",", 1));
  if (tail.size() > 1) text += tail.chopped(1);
  return text;
}

QString fromGb(const QByteArray& bytes) { return fromGb(bytes.constData(), bytes.size()); }

QByteArray toGb(const QString& text) {
  QStringEncoder enc("GBK");
  if (!enc.isValid()) return text.toLatin1();
  return enc.encode(text);
}

}  // namespace common
