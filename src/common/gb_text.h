// GB2312 (code page 936, handled as its superset GBK) at the program's edges:
// the instrument's file-name bytes and the CSV file.
#pragma once

#include <QByteArray>
#include <QString>

namespace common {

QString fromGb(const QByteArray& bytes);
QString fromGb(const char* bytes, qsizetype size);
QByteArray toGb(const QString& text);

}  // namespace common
