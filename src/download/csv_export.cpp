#include "download/csv_export.h"

#include "common/shown_text.h"

#include <QCoreApplication>

#include "common/output_file.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace download {

namespace {

bool needsQuotes(const char* b, const char* e) {
  for (; b != e; ++b)
    if (*b == ',' || *b == '"' || *b == '\r' || *b == '\n') return true;
  return false;
}

// Puts the cell [b, e) in double quotes in place, inner quotes doubled; the
// room behind e must hold the growth. GB2312 trail bytes are never ASCII, so
// a byte test cannot split a character. Returns the new end.
char* quoteInPlace(char* b, char* e) {
  const auto quotes = std::count(b, e, '"');
  char* to = e + quotes + 2;
  char* const end = to;
  *--to = '"';
  for (char* from = e; from != b;) {
    const char c = *--from;
    *--to = c;
    if (c == '"') *--to = '"';
  }
  *--to = '"';
  return end;
}

// Room one row may need: every cell quoted with all its bytes doubled.
constexpr qsizetype kRowRoom = qsizetype(kGridColumns * (2 * kMaxCellBytes + 3) + 2);

}  // namespace

void appendCsvCell(QByteArray& out, QByteArrayView cell) {
  const qsizetype at = out.size();
  out.resize(at + cell.size() + std::count(cell.begin(), cell.end(), '"') + 2);
  char* const from = out.data() + at;
  char* e = std::copy(cell.begin(), cell.end(), from);
  if (needsQuotes(from, e)) e = quoteInPlace(from, e);
  out.truncate(e - out.constData());
}

namespace {

// A UTF-8 cell in GB2312; what GB2312 cannot hold becomes "?" and is counted.
class ToGb {
 public:
  explicit ToGb(Gb2312Loss* loss) : loss_(loss) {}
  QByteArrayView operator()(QByteArrayView cell) {
    if (std::all_of(cell.begin(), cell.end(), [](char c) { return uchar(c) < 0x80; })) return cell;
    const QString text = QString::fromUtf8(cell);
    gb_ = encoder_.encode(text);
    decoder_.resetState();
    if (loss_ && QString(decoder_.decode(gb_)) != text) {
      ++loss_->cells;
      if (loss_->texts.size() < Gb2312Loss::kShown && !loss_->texts.contains(text)) loss_->texts << text;
    }
    return gb_;
  }

 private:
  Gb2312Loss* loss_;
  QStringEncoder encoder_{"GBK"};
  QStringDecoder decoder_{"GBK"};
  QByteArray gb_;
};

// The table's own form has every grid row and column, a "," after each cell;
// the form for other tools leaves out the blank columns and the trailing
// empty row, puts "," only between cells and writes the time as
// 2023-05-07 08:09:03.
struct Form {
  bool clean = false;
  std::vector<int> columns;  // the grid columns written
  int rows = 0;              // the grid rows written, the header first
};

Form formOf(const ResultsTable& table, bool clean) {
  Form f;
  f.clean = clean;
  for (int col = 0; col < kGridColumns; ++col)
    if (!clean || columnContent(table.mode(), col) != ColumnContent::Blank) f.columns.push_back(col);
  f.rows = clean ? int(table.recordCount()) + 1 : table.gridRowCount();
  return f;
}

// An opened CSV file's rows: their cells as read, quoted again where they
// must be; a UTF-8 file's cells in GB2312 when gb and its own file's
// encoding differ.
bool writeCsvRows(const ResultsTable& table, const std::function<bool(const char*, qsizetype)>& sink, bool gb,
                  Gb2312Loss* loss, const Form& form) {
  constexpr qsizetype kChunk = 1 << 20;
  const CellSpelling s{csvSpelling().sep, gb};
  const bool convert = gb && table.csvEncoding() == CsvEncoding::Utf8;
  ToGb toGb(loss);
  QByteArray out, cell;
  out.reserve(kChunk + kRowRoom);
  for (int row = 0; row < form.rows; ++row) {
    const bool isRecord = row >= 1 && size_t(row) <= table.recordCount();
    for (size_t k = 0; k < form.columns.size(); ++k) {
      const int col = form.columns[k];
      if (form.clean && k > 0) out += ',';
      if (isRecord) {
        QByteArrayView c = table.csvCell(size_t(row) - 1, col);
        if (form.clean && columnContent(table.mode(), col) == ColumnContent::DateTime) {
          if (const auto t = readDateTimeText(c)) {
            cell.clear();
            appendDateTimeText(cell, *t, true);
            c = cell;
          }
        }
        appendCsvCell(out, convert ? toGb(c) : c);
      } else {
        cell.clear();
        table.appendCell(cell, col, row, s);
        appendCsvCell(out, cell);
      }
      if (!form.clean) out += ',';
    }
    out += "\r\n";
    if (out.size() >= kChunk) {
      if (!sink(out.constData(), out.size())) return false;
      out.clear();
    }
  }
  return out.isEmpty() || sink(out.constData(), out.size());
}

// The table's bytes in GB2312 (the file names' bytes as the instrument sent
// them).
bool writeGbCsv(const ResultsTable& table, const std::function<bool(const char*, qsizetype)>& sink, Gb2312Loss* loss,
                bool clean = false) {
  const Form form = formOf(table, clean);
  if (table.source() == ResultsTable::Source::Csv) return writeCsvRows(table, sink, true, loss, form);
  constexpr qsizetype kChunk = 1 << 20;
  CellSpelling s = csvSpelling();
  s.isoTime = clean;
  bool mayQuote[kGridColumns];
  for (int col = 0; col < kGridColumns; ++col) mayQuote[col] = mayNeedQuotes(table.mode(), col, s);

  std::unique_ptr<char[]> buf(new char[size_t(kChunk + kRowRoom)]);
  char* p = buf.get();
  QByteArray cell, quoted;
  for (int row = 0; row < form.rows; ++row) {
    const bool isRecord = row >= 1 && size_t(row) <= table.recordCount();
    for (size_t k = 0; k < form.columns.size(); ++k) {
      const int col = form.columns[k];
      if (form.clean && k > 0) *p++ = ',';
      char* const from = p;
      if (isRecord) {
        p = writeRecordCell(p, table.mode(), col, table.record(size_t(row) - 1), s);
        if (mayQuote[col] && needsQuotes(from, p)) p = quoteInPlace(from, p);
      } else {
        // The header and the trailing row: a few cells per file.
        cell.clear();
        quoted.clear();
        table.appendCell(cell, col, row, s);
        appendCsvCell(quoted, QByteArrayView(cell).first(std::min<qsizetype>(cell.size(), qsizetype(kMaxCellBytes))));
        std::memcpy(from, quoted.constData(), size_t(quoted.size()));
        p = from + quoted.size();
      }
      if (!form.clean) *p++ = ',';
    }
    *p++ = '\r';
    *p++ = '\n';
    if (p - buf.get() >= kChunk) {
      if (!sink(buf.get(), p - buf.get())) return false;
      p = buf.get();
    }
  }
  return p == buf.get() || sink(buf.get(), p - buf.get());
}

}  // namespace

bool writeCsv(const ResultsTable& table, const std::function<bool(const char*, qsizetype)>& sink, CsvEncoding encoding,
              Gb2312Loss* loss) {
  if (encoding == CsvEncoding::Gb2312) return writeGbCsv(table, sink, loss);
  if (table.source() == ResultsTable::Source::Csv && table.csvEncoding() == CsvEncoding::Utf8)
    return sink("\xEF\xBB\xBF", 3) && writeCsvRows(table, sink, false, nullptr, formOf(table, true));
  // The GB2312 pieces end at line ends: no character is split between two.
  QStringDecoder gb("GBK", QStringDecoder::Flag::Stateless);
  QByteArray utf8("\xEF\xBB\xBF");
  if (!gb.isValid()) return false;
  return writeGbCsv(
      table,
      [&](const char* d, qsizetype n) {
        utf8 += QString(gb.decode(QByteArrayView(d, n))).toUtf8();
        const bool ok = sink(utf8.constData(), utf8.size());
        utf8.clear();
        return ok;
      },
      nullptr, true);
}

QByteArray csvBytes(const ResultsTable& table, CsvEncoding encoding) {
  QByteArray out;
  out.reserve(qsizetype(table.gridRowCount()) * 140);
  writeCsv(
      table,
      [&out](const char* d, qsizetype n) {
        out.append(d, n);
        return true;
      },
      encoding);
  return out;
}

common::Failure saveCsv(const ResultsTable& table, const QString& path, Gb2312Loss* loss) {
  return saveCsv(table, QFile::encodeName(path), loss);
}

common::Failure saveCsv(const ResultsTable& table, const QByteArray& path, Gb2312Loss* loss) {
  return common::saveFile(path, [&](const std::function<bool(const char*, qsizetype)>& sink) {
    if (loss) *loss = {};
    return writeCsv(table, sink, CsvEncoding::Gb2312, loss);
  });
}

}  // namespace download
