// The 测量数据库 window: the imports the library holds, newest first; the
// records found by date, name, mode and what an import brought, with the
// user's remark on each; the found records shown in the results table,
// exported as CSV, and an import's exact bytes written out.
#pragma once

#include "app/save_dialog.h"
#include "library/library.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class TForm1;

namespace app {

class DataFiles;

// The imports, newest first: date, source, records, new.
class ImportsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setImports(std::vector<library::ImportInfo> imports);
  const library::ImportInfo* importAt(int row) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<library::ImportInfo> imports_;
};

// The records found: cell text made on demand, so a full memory's 131,072
// rows cost one entry each. The remark column writes to the library.
class RecordsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Time, Name, Number, Mode, Par, Pn, Remark, ColumnCount };
  using QAbstractTableModel::QAbstractTableModel;
  void setEntries(std::vector<library::RecordEntry> entries);
  const std::vector<library::RecordEntry>& entries() const { return entries_; }
  // Where remarks are written; null: none can be.
  void setLibrary(library::Library* library) { library_ = library; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 Q_SIGNALS:
  void remarkFailed(const common::Failure& failure);

 private:
  std::vector<library::RecordEntry> entries_;
  library::Library* library_ = nullptr;
};

class LibraryWindow : public QWidget {
  Q_OBJECT
 public:
  // path empty: no library (the window says so and offers nothing).
  LibraryWindow(const QString& path, TForm1& form, DataFiles& files, QWidget* parent = nullptr);
  ~LibraryWindow() override;

  // Opens the library when it is not yet open, reads the imports again and
  // finds the records again (a new import landed, or the window is shown).
  void refresh();
  // The filter the controls make now.
  library::RecordFilter filter() const;
  bool usable() const { return library_ != nullptr; }
  // Shows the selected records (all found when none is selected) in the
  // results table; the mode is the filter's, else the first chosen record's.
  bool showInTable();
  bool exportCsv();
  bool saveRaw();

  // Runs the save dialogs; tests replace it.
  DialogRunner runSaveDialog;

  QLabel* reasonLabel = nullptr;  // why there is no library
  QWidget* content = nullptr;     // everything else, hidden without a library
  QTableView* importsView = nullptr;
  QTableView* recordsView = nullptr;
  QCheckBox* dateOn = nullptr;
  QDateTimeEdit* fromEdit = nullptr;
  QDateTimeEdit* toEdit = nullptr;
  QLineEdit* nameEdit = nullptr;
  QComboBox* modeBox = nullptr;  // 全部, 开路, 闭路
  QCheckBox* newInImport = nullptr;
  QLabel* countLabel = nullptr;
  QPushButton* showButton = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* rawButton = nullptr;
  QLabel* statusLine = nullptr;
  ImportsModel* imports = nullptr;
  RecordsModel* records = nullptr;

 private:
  void build();
  void find();
  void say(const QString& line);
  qint64 selectedImport() const;
  // The records to show or export: one mode's table, the selection's rows.
  bool chosenTable(download::CsvData& table);

  QString path_;
  TForm1& form_;
  DataFiles& files_;
  std::unique_ptr<library::Library> library_;
  QTimer* findLater_ = nullptr;
};

}  // namespace app
