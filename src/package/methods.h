// The methods metadata of the reporting format: its fields, and the file of
// field=value lines that gives what the program cannot know.
#pragma once

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

namespace package {

// The format's methods fields, in its order.
const QStringList& methodsFields();

struct MethodsFile {
  QMap<QString, QString> values;  // field -> value, as given
  int errorLine = 0;              // 1 for the first line; 0 when the file was read
  QString error;                  // why that line was refused
  bool ok() const { return errorLine == 0; }
};

// Lines "field=value" (UTF-8, spaces around both trimmed); blank lines and
// lines starting with '#' are skipped. An unknown field, a line without '=',
// an empty field or a field given twice is refused with its line number.
MethodsFile parseMethods(QByteArrayView bytes);

}  // namespace package
