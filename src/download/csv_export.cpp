#include "download/csv_export.h"

#include <QSaveFile>

namespace download {

namespace {

bool needsQuotes(const char* b, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i) {
    const char c = b[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// Rewrites the cell that starts at `from` in double quotes, inner quotes doubled.
// GB2312 trail bytes are never ASCII, so a byte test cannot split a character.
void quoteFrom(QByteArray& out, qsizetype from) {
  const QByteArray cell = out.mid(from);
  out.truncate(from);
  out.append('"');
  for (char c : cell) {
    if (c == '"') out.append('"');
    out.append(c);
  }
  out.append('"');
}

QString errorText(const QSaveFile& f) {
  QString why;
  switch (f.error()) {
    case QFileDevice::OpenError: why = QStringLiteral("无法创建或打开文件"); break;
    case QFileDevice::PermissionsError: why = QStringLiteral("没有写入权限"); break;
    case QFileDevice::ResourceError: why = QStringLiteral("磁盘空间不足"); break;
    case QFileDevice::WriteError: why = QStringLiteral("写入失败"); break;
    case QFileDevice::RenameError: why = QStringLiteral("无法替换原文件"); break;
    default: why = QStringLiteral("文件写入失败"); break;
  }
  const QString detail = f.errorString();
  return detail.isEmpty() ? why : why + QStringLiteral(" (") + detail + QStringLiteral(")");
}

}  // namespace

QByteArray csvBytes(const ResultsTable& table) {
  const CellSpelling s = csvSpelling();
  const int rows = table.gridRowCount();
  const int cols = table.gridColumnCount();
  QByteArray out;
  out.reserve(qsizetype(rows) * 136);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const qsizetype from = out.size();
      table.appendCell(out, col, row, s);
      if (needsQuotes(out.constData() + from, out.size() - from)) quoteFrom(out, from);
      out.append(',');
    }
    out.append("\r\n", 2);
  }
  return out;
}

SaveResult saveCsv(const ResultsTable& table, const QString& path) {
  const QByteArray bytes = csvBytes(table);
  QSaveFile f(path);
  // A writable file in a folder the user cannot write is written in place.
  f.setDirectWriteFallback(true);
  if (!f.open(QIODevice::WriteOnly)) return {false, errorText(f)};
  if (f.write(bytes) != bytes.size()) {
    const QString why = errorText(f);
    f.cancelWriting();
    return {false, why};
  }
  if (!f.commit()) return {false, errorText(f)};
  return {true, {}};
}

}  // namespace download
