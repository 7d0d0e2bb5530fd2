#include "common/gb_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace common {

QString fromGb(const char* bytes, qsizetype size) {
  QStringDecoder dec("GBK");
  if (!dec.isValid()) return QString::fromLatin1(bytes, size);
  return dec.decode(QByteArrayView(bytes, size));
}

QString fromGb(const QByteArray& bytes) { return fromGb(bytes.constData(), bytes.size()); }

QByteArray toGb(const QString& text) {
  QStringEncoder enc("GBK");
  if (!enc.isValid()) return text.toLatin1();
  return enc.encode(text);
}

}  // namespace common
