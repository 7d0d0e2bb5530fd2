// Paths and file names as messages show them: one line of text whatever
// bytes the name holds.
#pragma once

#include <QByteArray>
#include <QString>

namespace common {

// Whole UTF-8 characters as text; control bytes (a newline, an escape) and
// bytes that are not UTF-8 as \xNN.
QString shownPath(const QByteArray& path);
// A name as the system spells it (QFile::encodeName), shown as above.
QString shownPath(const QString& path);

}  // namespace common
