/*
 * Holds the fixed list of methods fields and reads the user's field=value text against it. The
 * list serves both sides: parseMethods refuses a name that is not in it, and its order is the
 * order of rows in the methods table.
 */
#include "package/methods.h"

namespace package {

const QStringList& methodsFields() {
  static const QStringList fields = {
      QStringLiteral("dataType"),
      QStringLiteral("additionalDataIncluded"),
      QStringLiteral("instrumentOutputStatus"),
      QStringLiteral("plantType"),
      QStringLiteral("leafType"),
      QStringLiteral("requiredProtocols"),
      QStringLiteral("mesophyllConductanceType"),
      QStringLiteral("leafStatus"),
      QStringLiteral("leafAreaBasis"),
      QStringLiteral("leafAreaMethod"),
      QStringLiteral("kineticConstants"),
      QStringLiteral("growthEnvironment"),
      QStringLiteral("experimentalTreatment"),
      QStringLiteral("plantAge"),
      QStringLiteral("leafAge"),
      QStringLiteral("canopyPosition"),
      QStringLiteral("canopyHeight"),
      QStringLiteral("lightExposure"),
  };
  return fields;
}

MethodsFile parseMethods(QByteArrayView bytes) {
  MethodsFile out;
  QString text = QString::fromUtf8(bytes);
  // A byte order mark left in place would become part of the first field's name, which would then
  // be unknown.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
    // The file is taken whole or not at all: an error drops the values read so far. The line
    // number counts from 1 and includes blank and # lines, so it matches a text editor.
    const auto refuse = [&](const QString& why) {
      out.values.clear();
      out.errorLine = int(i + 1);
      out.error = why;
      return out;
    };
    // Only the first '=' divides, so "leafAge=a=b" gives the value "a=b".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return refuse(QStringLiteral("not a field=value line"));
    const QString field = line.left(eq).trimmed();
    if (field.isEmpty()) return refuse(QStringLiteral("no field before '='"));
    if (!methodsFields().contains(field)) return refuse(QStringLiteral("unknown field '%1'").arg(field));
    if (out.values.contains(field)) return refuse(QStringLiteral("field '%1' given twice").arg(field));
    out.values.insert(field, line.mid(eq + 1).trimmed());
  }
  return out;
}

}  // namespace package
