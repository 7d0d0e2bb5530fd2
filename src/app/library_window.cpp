/*
 * Browses a measurement library: a list of imports above a filtered list of records, with remarks
 * that can be edited in place. refresh() opens the library on first use and fills the imports;
 * find() turns the filter widgets into a query and fills the records. The buttons work on the same
 * state: chosenTable() queries again for the rows to show or export, and saveRaw() takes the
 * chosen import's bytes. Both models hold query results, while RecordsModel also writes remarks
 * through a pointer to the library the window owns.
 */
#include "app/library_window.h"
#include "app/table_copy.h"

#include "app/data_files.h"
#include "app/failure_words.h"
#include "common/output_file.h"
#include "common/shown_text.h"
#include "download/csv_export.h"
#include "download/results_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_set>

namespace app {

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

QString pathModeText(download::PathMode mode) {
  return mode == download::PathMode::OpenPath ? LibraryWindow::tr("开路") : LibraryWindow::tr("闭路");
}

// An instrument without a serial number is named by its device path; files are named without their
// folders.
QString sourceText(const library::ImportSource& s) {
  switch (s.kind) {
    case library::SourceKind::Instrument:
      return LibraryWindow::tr("仪器 %1").arg(s.serial.isEmpty() ? s.devicePath : s.serial);
    case library::SourceKind::Image:
      return LibraryWindow::tr("原始数据 %1").arg(common::shownPath(QFileInfo(s.filePath).fileName()));
    case library::SourceKind::Table:
      return LibraryWindow::tr("CSV %1").arg(common::shownPath(QFileInfo(s.filePath).fileName()));
  }
  return {};
}

// A missing value (NaN) gives an empty cell; otherwise the decimals are fixed, so 1.5 with two of
// them reads 1.50.
QString number(double v, int decimals) { return std::isnan(v) ? QString() : QString::number(v, 'f', decimals); }

}  // namespace

// Resetting the model makes the view drop its selection and current row, which is why refresh()
// reads the chosen import first.
void ImportsModel::setImports(std::vector<library::ImportInfo> imports) {
  beginResetModel();
  imports_ = std::move(imports);
  endResetModel();
}

// Row -1, which an invalid index gives, yields null like a row past the end. The pointer holds
// until the next setImports().
const library::ImportInfo* ImportsModel::importAt(int row) const {
  return row >= 0 && size_t(row) < imports_.size() ? &imports_[size_t(row)] : nullptr;
}

// A valid parent means a cell, and the cells of a flat table have no children.
int ImportsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(imports_.size()); }
int ImportsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ImportsModel::data(const QModelIndex& index, int role) const {
  const library::ImportInfo* i = importAt(index.row());
  if (!i) return {};
  if (role == Qt::TextAlignmentRole && index.column() >= 2) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    // Import times are turned into local time; the records' measuring times in the other model are
    // shown unconverted.
    case 0: return i->when.toLocalTime().toString(QLatin1String(kTimeFormat));
    case 1: return sourceText(i->source);
    case 2: return QString::number(i->records);
    case 3: return QString::number(i->newRecords);
  }
  return {};
}

QVariant ImportsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return LibraryWindow::tr("导入时间");
    case 1: return LibraryWindow::tr("来源");
    case 2: return LibraryWindow::tr("记录");
    case 3: return LibraryWindow::tr("新增");
  }
  return {};
}

void RecordsModel::setEntries(std::vector<library::RecordEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

int RecordsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }
int RecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= entries_.size()) return {};
  const library::RecordEntry& e = entries_[size_t(index.row())];
  // Without an edit value the editor would open empty and typing would replace the old remark.
  if (role == Qt::EditRole && index.column() == Remark) return e.remark;
  if (role != Qt::DisplayRole) return {};
  const download::Measurement& m = e.values;
  switch (Column(index.column())) {
    case Time: return m.time.toString(QLatin1String(kTimeFormat));
    case Name: return m.nameText();
    // A negative file number stands for none and shows as an empty cell.
    case Number: return m.fileNumber < 0 ? QString() : QString::number(m.fileNumber);
    case Mode: return pathModeText(m.mode);
    case Par: return number(m.value(download::Quantity::PAR), 0);
    case Pn: return number(m.value(download::Quantity::Pn), 2);
    case Remark: return e.remark;
    case ColumnCount: break;
  }
  return {};
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (Column(section)) {
    case Time: return LibraryWindow::tr("测量时间");
    case Name: return LibraryWindow::tr("名称");
    case Number: return LibraryWindow::tr("编号");
    case Mode: return LibraryWindow::tr("模式");
    case Par: return QStringLiteral("PAR");
    case Pn: return QStringLiteral("Pn");
    case Remark: return LibraryWindow::tr("备注");
    case ColumnCount: break;
  }
  return {};
}

Qt::ItemFlags RecordsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // The remark becomes editable once the model has a library to write it to.
  if (index.column() == Remark && library_) f |= Qt::ItemIsEditable;
  return f;
}

// The library is written before the cell changes, so a failed write leaves the old remark on
// screen. A text equal to the old one is not written at all.
bool RecordsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != Remark || !library_ || size_t(index.row()) >= entries_.size())
    return false;
  library::RecordEntry& e = entries_[size_t(index.row())];
  const QString remark = value.toString();
  if (remark == e.remark) return false;
  if (const common::Failure f = library_->setRemark(e.id, remark)) {
    Q_EMIT remarkFailed(f);
    return false;
  }
  e.remark = remark;
  Q_EMIT dataChanged(index, index);
  return true;
}

// The library is not opened here but at the first refresh(). runSaveDialog is a replaceable hook
// that both save paths go through.
LibraryWindow::LibraryWindow(const QString& path, TForm1& form, DataFiles& files, QWidget* parent)
    : QWidget(parent), path_(path), form_(form), files_(files) {
  runSaveDialog = execDialog;
  setWindowTitle(tr("测量数据库") + QStringLiteral(" - Phylomet"));
  build();
  resize(1100, 700);
}

LibraryWindow::~LibraryWindow() = default;

// The filters' signals are connected after the widgets have their first values, so setting those
// values starts no search.
void LibraryWindow::build() {
  auto* top = new QVBoxLayout(this);
  reasonLabel = new QLabel(this);
  reasonLabel->setAccessibleName(tr("数据库状态"));
  reasonLabel->setWordWrap(true);
  reasonLabel->setTextFormat(Qt::PlainText);
  top->addWidget(reasonLabel);

  // Everything but the reason line sits in this one widget, so hiding it leaves just the
  // explanation when the library cannot be used.
  content = new QWidget(this);
  content->setAccessibleName(tr("测量数据库"));
  top->addWidget(content, 1);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);

  imports = new ImportsModel(this);
  importsView = new QTableView(content);
  importsView->setAccessibleName(tr("导入"));
  importsView->setModel(imports);
  importsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  importsView->setSelectionMode(QAbstractItemView::SingleSelection);
  importsView->verticalHeader()->hide();
  importsView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  importsView->setColumnWidth(0, 150);
  importsView->setWordWrap(false);
  importsView->setTabKeyNavigation(false);

  auto* filters = new QHBoxLayout;
  dateOn = new QCheckBox(tr("测量时间"), content);
  dateOn->setAccessibleName(tr("按测量时间"));
  fromEdit = new QDateTimeEdit(content);
  fromEdit->setAccessibleName(tr("起始时间"));
  toEdit = new QDateTimeEdit(content);
  toEdit->setAccessibleName(tr("截止时间"));
  for (QDateTimeEdit* e : {fromEdit, toEdit}) {
    // The instrument's clock, kept without a zone.
    e->setTimeSpec(Qt::UTC);
    e->setDisplayFormat(QLatin1String(kTimeFormat));
    e->setCalendarPopup(true);
    e->setEnabled(false);
  }
  fromEdit->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
  // The range offered ends at the last second of today rather than at midnight before it, so
  // measurements made today fall within it.
  toEdit->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59), Qt::UTC));
  auto* to = new QLabel(tr("至"), content);
  to->setAccessibleName(tr("至"));
  nameEdit = new QLineEdit(content);
  nameEdit->setAccessibleName(tr("名称"));
  nameEdit->setPlaceholderText(tr("名称"));
  nameEdit->setClearButtonEnabled(true);
  modeBox = new QComboBox(content);
  modeBox->setAccessibleName(tr("模式"));
  // filter() reads this list by position: 0 sets no mode, 1 is open path, 2 closed path. A new
  // order has to be matched there.
  modeBox->addItems({tr("全部"), tr("开路"), tr("闭路")});
  newInImport = new QCheckBox(tr("本次导入新增"), content);
  newInImport->setAccessibleName(tr("本次导入新增"));
  countLabel = new QLabel(content);
  countLabel->setAccessibleName(tr("记录数"));
  filters->addWidget(dateOn);
  filters->addWidget(fromEdit);
  filters->addWidget(to);
  filters->addWidget(toEdit);
  filters->addWidget(nameEdit, 1);
  filters->addWidget(modeBox);
  filters->addWidget(newInImport);
  filters->addWidget(countLabel);

  records = new RecordsModel(this);
  recordsView = new QTableView(content);
  recordsView->setAccessibleName(tr("记录"));
  recordsView->setModel(records);
  installTableCopy(recordsView);
  recordsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  recordsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  recordsView->verticalHeader()->hide();
  // Fixed row heights: the view never asks 131,072 rows for their size.
  recordsView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const int rowHeight = fontMetrics().height() + 6;
  recordsView->verticalHeader()->setDefaultSectionSize(rowHeight);
  importsView->verticalHeader()->setDefaultSectionSize(rowHeight);
  recordsView->horizontalHeader()->setSectionResizeMode(RecordsModel::Remark, QHeaderView::Stretch);
  recordsView->setColumnWidth(RecordsModel::Time, 150);
  recordsView->setColumnWidth(RecordsModel::Name, 120);
  recordsView->setTabKeyNavigation(false);
  recordsView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);

  auto* split = new QSplitter(Qt::Vertical, content);
  split->setAccessibleName(tr("导入与记录"));
  auto* recordsPane = new QWidget(split);
  recordsPane->setAccessibleName(tr("记录"));
  auto* recordsLayout = new QVBoxLayout(recordsPane);
  recordsLayout->setContentsMargins(0, 0, 0, 0);
  recordsLayout->addLayout(filters);
  recordsLayout->addWidget(recordsView, 1);
  split->addWidget(importsView);
  split->addWidget(recordsPane);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 3);
  layout->addWidget(split, 1);

  auto* buttons = new QHBoxLayout;
  showButton = new QPushButton(tr("在表格中显示"), content);
  showButton->setAccessibleName(tr("在表格中显示"));
  exportButton = new QPushButton(tr("导出CSV…"), content);
  exportButton->setAccessibleName(tr("导出CSV"));
  rawButton = new QPushButton(tr("保存导入的原始数据…"), content);
  rawButton->setAccessibleName(tr("保存导入的原始数据"));
  statusLine = new QLabel(content);
  statusLine->setAccessibleName(tr("状态"));
  statusLine->setTextFormat(Qt::PlainText);
  buttons->addWidget(showButton);
  buttons->addWidget(exportButton);
  buttons->addWidget(rawButton);
  buttons->addWidget(statusLine, 1);
  layout->addLayout(buttons);

  // Typing a name finds again once the typing pauses.
  findLater_ = new QTimer(this);
  // Each start() begins the 200 ms again: keys at 0, 150 and 300 ms lead to one search at 500 ms.
  findLater_->setSingleShot(true);
  findLater_->setInterval(200);
  connect(findLater_, &QTimer::timeout, this, &LibraryWindow::find);
  // start() also has a form taking an interval; qOverload<>() picks the one without arguments.
  connect(nameEdit, &QLineEdit::textChanged, findLater_, qOverload<>(&QTimer::start));
  connect(dateOn, &QCheckBox::toggled, this, [this](bool on) {
    fromEdit->setEnabled(on);
    toEdit->setEnabled(on);
    find();
  });
  connect(fromEdit, &QDateTimeEdit::dateTimeChanged, findLater_, qOverload<>(&QTimer::start));
  connect(toEdit, &QDateTimeEdit::dateTimeChanged, findLater_, qOverload<>(&QTimer::start));
  connect(modeBox, &QComboBox::currentIndexChanged, this, &LibraryWindow::find);
  connect(newInImport, &QCheckBox::toggled, this, &LibraryWindow::find);
  // setModel() gives the view a new selection model, so this connection has to come after it. The
  // records depend on the chosen import just while the box for new records is checked.
  connect(importsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    const library::ImportInfo* i = imports->importAt(importsView->currentIndex().row());
    rawButton->setEnabled(i && i->hasRaw);
    if (newInImport->isChecked()) find();
  });
  connect(records, &RecordsModel::remarkFailed, this,
          [this](const common::Failure& f) { say(tr("备注未保存：%1").arg(libraryFailureText(f, path_))); });
  connect(showButton, &QPushButton::clicked, this, &LibraryWindow::showInTable);
  connect(exportButton, &QPushButton::clicked, this, &LibraryWindow::exportCsv);
  connect(rawButton, &QPushButton::clicked, this, &LibraryWindow::saveRaw);
  content->setVisible(false);
}

void LibraryWindow::say(const QString& line) { statusLine->setText(line); }

// A failed open leaves library_ null, so the next refresh() tries again; after a success, later
// calls just read the lists anew.
void LibraryWindow::refresh() {
  if (!library_) {
    if (path_.isEmpty()) {
      reasonLabel->setText(tr("未使用测量数据库 (程序以 --no-library 启动)。"));
      return;
    }
    library::Library::Opened o = library::Library::open(path_);
    if (o.failure) {
      reasonLabel->setText(tr("测量数据库无法使用：%1").arg(libraryFailureText(o.failure, path_)));
      content->setVisible(false);
      return;
    }
    library_ = std::move(o.library);
    // The model borrows the library; library_ keeps it alive and is not replaced once set.
    records->setLibrary(library_.get());
    content->setVisible(true);
  }
  reasonLabel->setText(tr("测量数据库：%1").arg(common::shownPath(path_)));
  // To be read before setImports(): the reset clears the current row.
  const qint64 current = selectedImport();
  common::Failure failure;
  imports->setImports(library_->imports(&failure));
  if (failure) say(tr("无法读取测量数据库：%1").arg(libraryFailureText(failure, path_)));
  // The import chosen before stays chosen; else the newest.
  int row = 0;
  for (int r = 0; r < imports->rowCount(); ++r)
    if (imports->importAt(r)->id == current) row = r;
  if (imports->rowCount() > 0) importsView->selectRow(row);
  const library::ImportInfo* i = imports->importAt(row);
  // Set here as well, since an empty list changes no current row and the handler in build() would
  // not run.
  rawButton->setEnabled(i && i->hasRaw);
  find();
}

qint64 LibraryWindow::selectedImport() const {
  const library::ImportInfo* i = imports->importAt(importsView->currentIndex().row());
  // 0 stands for no chosen import; filter() and saveRaw() test for it.
  return i ? i->id : 0;
}

// Built from the widgets as they stand at the call. The dates count just while their box is
// checked, and the limit to new records is dropped when no import is chosen, so the query then is
// not tied to one.
library::RecordFilter LibraryWindow::filter() const {
  library::RecordFilter f;
  if (dateOn->isChecked()) {
    f.from = fromEdit->dateTime();
    f.to = toEdit->dateTime();
  }
  f.name = nameEdit->text();
  if (modeBox->currentIndex() == 1) f.mode = download::PathMode::OpenPath;
  if (modeBox->currentIndex() == 2) f.mode = download::PathMode::ClosedPath;
  if (newInImport->isChecked()) {
    f.importId = selectedImport();
    f.newInImport = f.importId != 0;
  }
  return f;
}

void LibraryWindow::find() {
  // A search still waiting on the timer would repeat this one, so it is cancelled first.
  findLater_->stop();
  if (!library_) return;
  library::Found found = library_->find(filter());
  if (found.failure) say(tr("无法读取测量数据库：%1").arg(libraryFailureText(found.failure, path_)));
  records->setEntries(std::move(found.entries));
  countLabel->setText(tr("%1 条记录").arg(records->rowCount()));
  // An empty result disables both table buttons; chosenTable() would refuse it as well.
  const bool any = records->rowCount() > 0;
  showButton->setEnabled(any);
  exportButton->setEnabled(any);
}

// Fills table with the selected records, or with those matching the filter when none is selected.
// A table has one path mode, so when the filter sets none, the first row of the selection decides,
// or the first one listed: if that row is closed-path, selected open-path rows are left out.
// Returns false when the query fails or nothing remains, and the callers then stop.
bool LibraryWindow::chosenTable(download::CsvData& table) {
  if (!library_ || records->rowCount() == 0) return false;
  const QModelIndexList rows = recordsView->selectionModel()->selectedRows();
  // Rows are matched by record id, because the query below may cover a single mode and so number
  // its rows differently from the view.
  std::unordered_set<qint64> chosen;
  for (const QModelIndex& i : rows) chosen.insert(records->entries()[size_t(i.row())].id);
  library::RecordFilter f = filter();
  if (!f.mode) {
    const size_t first = rows.isEmpty() ? 0 : size_t(rows.first().row());
    f.mode = records->entries()[first].values.mode;
  }
  library::Found found = library_->find(f, true);
  if (found.failure) {
    say(tr("无法读取测量数据库：%1").arg(libraryFailureText(found.failure, path_)));
    return false;
  }
  if (chosen.empty()) {
    table = std::move(found.table);
  } else {
    // Only the chosen rows of that mode, in the library's order.
    table = {};
    table.mode = found.table.mode;
    table.encoding = found.table.encoding;
    // Row r of the cells belongs to entry r. Cells are appended one by one, kGridColumns to a row,
    // so skipping a single one would shift those after it.
    for (size_t r = 0; r < found.entries.size(); ++r) {
      if (!chosen.count(found.entries[r].id)) continue;
      for (int c = 0; c < download::kGridColumns; ++c) table.cells.append(found.table.cells.cell(r, c));
      // The per-row data has its own length, so it is checked apart from the entries.
      if (r < found.table.rows.size()) table.rows.push_back(found.table.rows[r]);
    }
  }
  if (table.cells.rowCount() == 0) {
    say(tr("所选记录中没有%1的记录。").arg(pathModeText(*f.mode)));
    return false;
  }
  return true;
}

bool LibraryWindow::showInTable() {
  download::CsvData table;
  if (!chosenTable(table)) return false;
  // Counted before the move, which hands the cells away.
  const size_t n = table.cells.rowCount();
  if (!files_.showTable(std::move(table))) return false;
  say(tr("表格中显示 %1 条记录。").arg(n));
  return true;
}

bool LibraryWindow::exportCsv() {
  download::CsvData table;
  if (!chosenTable(table)) return false;
  QFileDialog d(this);
  int chosenFilter = 0;
  const QString path = saveFileName(d,
                                    {.title = tr("导出CSV"),
                                     .filters = {tr("CSV (GB2312) (*.csv)"), tr("CSV (UTF-8) (*.csv)")},
                                     .suffix = QStringLiteral("csv"),
                                     .kind = QStringLiteral("library_export")},
                                    runSaveDialog, &chosenFilter);
  // A cancelled dialog gives an empty path: nothing is written and the status line stays as it
  // was.
  if (path.isEmpty()) return false;
  download::ResultsTable results;
  results.showCsv(std::move(table));
  common::Failure r;
  // The index follows the filter list given to the dialog: 1 is UTF-8, while 0 goes to saveCsv().
  if (chosenFilter == 1) {
    r = common::saveFile(QFile::encodeName(path), [&results](const auto& sink) {
      return download::writeCsv(results, sink, download::CsvEncoding::Utf8);
    });
  } else {
    r = download::saveCsv(results, path);
  }
  // A Failure is true when something went wrong, so the line and the result both test it. The
  // count comes from results, as table was moved into it.
  say(r ? tr("文件未保存: %1").arg(saveFailureText(r)) : tr("已导出 %1 条记录。").arg(results.recordCount()));
  return !r;
}

bool LibraryWindow::saveRaw() {
  const qint64 id = selectedImport();
  if (!library_ || id == 0) return false;
  common::Failure failure;
  // The bytes are read before the dialog opens, so an import without them is reported without
  // asking for a file name.
  const QByteArray raw = library_->raw(id, &failure);
  if (failure || raw.isEmpty()) {
    say(failure ? tr("无法读取测量数据库：%1").arg(libraryFailureText(failure, path_)) : tr("这次导入没有原始数据。"));
    return false;
  }
  QFileDialog d(this);
  const QString path = saveFileName(d,
                                    {.title = tr("保存导入的原始数据"),
                                     .filters = {tr("原始数据 (*.bin)")},
                                     .suffix = QStringLiteral("bin"),
                                     .kind = QStringLiteral("raw")},
                                    runSaveDialog);
  if (path.isEmpty()) return false;
  // The bytes go to the sink as the library returned them, in one piece.
  const common::Failure r =
      common::saveFile(QFile::encodeName(path), [&raw](const auto& sink) { return sink(raw.data(), raw.size()); });
  say(r ? tr("文件未保存: %1").arg(saveFailureText(r)) : tr("原始数据已保存。"));
  return !r;
}

}  // namespace app
