/*
 * Shows fitted curves as a table whose cells are cut from the fit table's CSV text, so the view
 * and the export cannot drift apart. fits_ holds the results and rows_ a cache of their cells at
 * the same indices, where an empty list means not made yet. Changing a fit empties its entry, and
 * row() fills it again when data() next asks. Display text is translated or rounded on the way
 * out; the cached cells stay exact.
 */
#include "app/fit_results_model.h"

#include <QHash>
#include <algorithm>

namespace app {

namespace {

// Columns shown in words; the parameters keep their symbols.
const QHash<QString, const char*>& headerWords() {
  // QT_TRANSLATE_NOOP only marks the words; tr() translates them at each lookup, so this table,
  // built once, holds no translated text. The context must stay the class's full name, where tr()
  // looks.
  static const QHash<QString, const char*> h{
      {QStringLiteral("name"), QT_TRANSLATE_NOOP("app::FitResultsModel", "文件名")},
      {QStringLiteral("mode"), QT_TRANSLATE_NOOP("app::FitResultsModel", "测量方式")},
      {QStringLiteral("model"), QT_TRANSLATE_NOOP("app::FitResultsModel", "模型")},
      {QStringLiteral("R2"), "R²"},
      {QStringLiteral("status"), QT_TRANSLATE_NOOP("app::FitResultsModel", "拟合状态")},
      {QStringLiteral("day"), QT_TRANSLATE_NOOP("app::FitResultsModel", "日期")},
      {QStringLiteral("left_out"), QT_TRANSLATE_NOOP("app::FitResultsModel", "不参加拟合的点")},
  };
  return h;
}

// The unit of each parameter and derived level: a column of it, its error
// (_se) and its interval ends (_lo, _hi) are shown with it. theta has none.
struct ColumnUnit {
  const char* column;
  const char* unit;
};
constexpr ColumnUnit kUnits[] = {
    {"Amax", "umol/m2/s"}, {"phi", "mol/mol"},    {"Rd", "umol/m2/s"},    {"LCP", "umol/m2/s"},
    {"LSP", "umol/m2/s"},  {"Ik", "umol/m2/s"},   {"Pnmax", "umol/m2/s"}, {"Isat", "umol/m2/s"},
    {"RSE", "umol/m2/s"},  {"beta", "m2 s/umol"}, {"gamma", "m2 s/umol"},
};

// "Amax_se" -> "umol/m2/s"; null for a column without a unit.
const char* unitOf(const QString& column) {
  // A view is shortened, not the column name, so the header can still show the suffix.
  QStringView base = column;
  for (const QLatin1StringView suffix : {QLatin1StringView("_se"), QLatin1StringView("_lo"), QLatin1StringView("_hi")})
    if (base.endsWith(suffix)) base.chop(suffix.size());
  // The match is exact: "theta_se" is cut to "theta", which is not listed, and gets no unit.
  for (const ColumnUnit& u : kUnits)
    if (base == QLatin1StringView(u.column)) return u.unit;
  return nullptr;
}

// The header as shown: the column's words, or its symbol with its unit.
QString shownHeader(const QString& column) {
  if (column == QLatin1String("dAICc")) return QStringLiteral("ΔAICc");
  const char* unit = unitOf(column);
  // "Amax_lo" becomes "Amax_lo (umol/m2/s)".
  return unit ? QStringLiteral("%1 (%2)").arg(column, QLatin1String(unit)) : column;
}

// The keys must equal the table's cell text letter for letter; a status not listed here is shown
// untranslated.
const QHash<QString, const char*>& cellWords() {
  static const QHash<QString, const char*> h{
      {QStringLiteral("open"), QT_TRANSLATE_NOOP("app::FitResultsModel", "开路")},
      {QStringLiteral("closed"), QT_TRANSLATE_NOOP("app::FitResultsModel", "闭路")},
      {QStringLiteral("ok"), QT_TRANSLATE_NOOP("app::FitResultsModel", "成功")},
      {QStringLiteral("too few points"), QT_TRANSLATE_NOOP("app::FitResultsModel", "测量点太少")},
      {QStringLiteral("too few PAR levels"), QT_TRANSLATE_NOOP("app::FitResultsModel", "光强梯度太少")},
      {QStringLiteral("no convergence"), QT_TRANSLATE_NOOP("app::FitResultsModel", "不收敛")},
      {QStringLiteral("theta at bound"), QT_TRANSLATE_NOOP("app::FitResultsModel", "theta 到达边界")},
      {QStringLiteral("not saturated"), QT_TRANSLATE_NOOP("app::FitResultsModel", "未达饱和")},
  };
  return h;
}

// The yes/no columns (photoinhibition, best).
const QHash<QString, const char*>& yesNoWords() {
  static const QHash<QString, const char*> h{
      {QStringLiteral("yes"), QT_TRANSLATE_NOOP("app::FitResultsModel", "是")},
      {QStringLiteral("no"), QT_TRANSLATE_NOOP("app::FitResultsModel", "否")},
  };
  return h;
}

}  // namespace

// Walks the text once, tracking whether it is inside quotes, where commas and line breaks are
// plain characters and a doubled quote stands for one. The line "a,""b""",3 gives the cells a,"b"
// and 3. There is always at least one cell, even for an empty line, and row() depends on that.
QStringList splitCsvLine(const QString& line) {
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c != QLatin1Char('"')) cell.append(c);
      else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) cell.append(line[++i]);
      else quoted = false;
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(',')) {
      cells.append(cell);
      cell.clear();
    } else {
      cell.append(c);
    }
  }
  cells.append(cell);
  return cells;
}

FitResultsModel::FitResultsModel(QObject* parent) : QAbstractTableModel(parent) {
  // Split at plain commas, so a column name must not contain one. The names are also the keys by
  // which data() and headerData() choose words and rounding.
  header_ = QString::fromLatin1(analysis::kFitTableHeader).split(QLatin1Char(','));
}

void FitResultsModel::setFits(std::vector<analysis::CurveFit> fits) {
  beginResetModel();
  fits_ = std::move(fits);
  // One empty list per fit: the cells are made later, row by row.
  rows_.assign(fits_.size(), QStringList());
  endResetModel();
}

void FitResultsModel::insertFit(size_t row, analysis::CurveFit fit) {
  // A position past the end appends: with 3 fits, row 10 becomes 3. The begin and end calls below
  // must enclose the change to both vectors, or attached views lose track of the rows.
  row = std::min(row, fits_.size());
  beginInsertRows({}, int(row), int(row));
  fits_.insert(fits_.begin() + std::ptrdiff_t(row), std::move(fit));
  rows_.insert(rows_.begin() + std::ptrdiff_t(row), QStringList());
  endInsertRows();
}

void FitResultsModel::removeFit(size_t row) {
  // Checked before beginRemoveRows, which must not be told of a row that does not exist.
  if (row >= fits_.size()) return;
  beginRemoveRows({}, int(row), int(row));
  fits_.erase(fits_.begin() + std::ptrdiff_t(row));
  rows_.erase(rows_.begin() + std::ptrdiff_t(row));
  endRemoveRows();
}

void FitResultsModel::setFit(size_t row, analysis::CurveFit fit) {
  if (row >= fits_.size()) return;
  fits_[row] = std::move(fit);
  // Cleared before the signal, because a view may call data() while handling it and would get the
  // old cells.
  rows_[row].clear();
  Q_EMIT dataChanged(index(int(row), 0), index(int(row), columnCount() - 1));
}

const QStringList& FitResultsModel::row(size_t i) const {
  // Writes to the mutable cache from a const method. The returned reference holds only until rows_
  // is next changed.
  QStringList& cells = rows_[i];
  if (cells.isEmpty()) {
    // The header line, then the row; a name may hold a line break inside quotes.
    const QString text = QString::fromUtf8(analysis::fitTableCsv({fits_[i]}));
    // Takes what lies between the first and the last line feed: "h\nx,1\n" gives start 2 and
    // length 3, so "x,1". Searching from the end keeps a name with a line break whole.
    const qsizetype start = text.indexOf(QLatin1Char('\n')) + 1;
    cells = splitCsvLine(text.mid(start, text.lastIndexOf(QLatin1Char('\n')) - start));
  }
  return cells;
}

// The table is flat, so a valid parent, which is a cell, has no children.
int FitResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int FitResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(header_.size()); }

QVariant FitResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
  // value() gives an empty string when the row has fewer cells than the header.
  const QString cell = row(size_t(index.row())).value(index.column());
  switch (role) {
    case kExactRole:
    case Qt::ToolTipRole: return cell;
    case Qt::DisplayRole: {
      // Only the mode, the status and the yes/no flags are words; a curve may be named "ok".
      const QString& key = header_.value(index.column());
      if (key == QLatin1String("mode") || key == QLatin1String("status")) {
        const auto w = cellWords().constFind(cell);
        // A word not in the list falls through and is returned unchanged below, as it is not a
        // number.
        if (w != cellWords().constEnd()) return tr(*w);
      }
      if (key == QLatin1String("photoinhibition") || key == QLatin1String("best")) {
        const auto w = yesNoWords().constFind(cell);
        if (w != yesNoWords().constEnd()) return tr(*w);
      }
      // Empty cells fail the conversion and stay empty. The first four columns are never rounded,
      // or a curve named 20481 among them would read 2.048e+04. Elsewhere 23.4567 shows as 23.46.
      bool number = false;
      const double v = cell.toDouble(&number);
      // Four significant digits read well; the tool tip and the export keep all.
      if (!number || index.column() <= 3) return cell;
      // R² near 1 needs more digits than the rest, or 0.99996 reads as 1.
      return header_.value(index.column()) == QStringLiteral("R2") ? QString::number(v, 'f', 5)
                                                                   : QString::number(v, 'g', 4);
    }
    // Alignment starts at column 3, one before the rounding, so that column is right-aligned but
    // shown in full.
    case Qt::TextAlignmentRole: return index.column() >= 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default: return {};
  }
}

QVariant FitResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers get nothing, where the base class would number the rows.
  if (orientation != Qt::Horizontal || section < 0 || section >= header_.size()) return {};
  const QString& key = header_[section];
  if (role == Qt::DisplayRole) {
    const auto w = headerWords().constFind(key);
    return w == headerWords().constEnd() ? shownHeader(key) : tr(*w);
  }
  // The plain CSV name, which stays the same in every interface language.
  if (role == kExactRole) return key;
  return {};
}

}  // namespace app
