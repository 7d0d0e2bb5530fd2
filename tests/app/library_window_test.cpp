// The measurement library in the window: every download and opened file kept
// by itself off the GUI thread, the status line saying what was new; a broken
// library said in one line while the window works on as without one; the
// 测量数据库 window listing, filtering, remarks and showing records again.
#include "support/test_files.h"
#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/library_keeping.h"
#include "app/library_window.h"
#include "app/main_window.h"
#include "download/csv_export.h"
#include "library/keeper.h"
#include "library/library.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/host_program.h"
#include "support/save_dialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using testing_support::readAll;
using testing_support::writeFile;

// The program with the simulated instrument and its sample memory, keeping
// into its own library (none when the name is empty).
struct Program : testing_support::HostProgram {
  using HostProgram::HostProgram;
  // Waits until every job handed to the keeper has been told back.
  void waitKept() {
    library::Keeper* k = window.keeping().keeper();
    ASSERT_NE(k, nullptr);
    QSignalSpy spy(k, &library::Keeper::kept);
    while (k->pending() > 0) ASSERT_TRUE(spy.wait(60000)) << "the keeper never answered";
  }
  QString status() const { return window.statusLine->text(); }
  QByteArray savedCsv(const QString& path) {
    const common::Failure r = download::saveCsv(form->table(), path);
    EXPECT_FALSE(r) << r.reason().toStdString();
    return readAll(path);
  }
};

struct Kept : ::testing::Test {
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
  QString libraryPath() const { return path("library.sqlite"); }
};

std::vector<library::ImportInfo> importsIn(const QString& path) {
  library::Library::Opened o = library::Library::open(path);
  EXPECT_FALSE(o.failure) << o.failure.reason().toStdString();
  if (o.failure) return {};
  common::Failure f;
  auto imports = o.library->imports(&f);
  EXPECT_FALSE(f) << f.reason().toStdString();
  return imports;
}

TEST_F(Kept, EachDownloadAndOpenedFileLandsAndTheStatusLineSaysWhatWasNew) {
  Program p(libraryPath());
  EXPECT_EQ(p.status(), QString()) << "nothing said before anything was kept";
  p.download();
  p.waitKept();
  const std::vector<library::ImportInfo> first = importsIn(libraryPath());
  ASSERT_EQ(first.size(), 1u);
  const qint64 n = first[0].records;
  ASSERT_GT(n, 0);
  EXPECT_EQ(first[0].newRecords, n);
  EXPECT_EQ(first[0].source.kind, library::SourceKind::Instrument);
  EXPECT_TRUE(first[0].source.serial.startsWith(QLatin1String("SIM"))) << first[0].source.serial.toStdString();
  EXPECT_TRUE(first[0].hasRaw);
  EXPECT_EQ(p.status(), QStringLiteral("已存入数据库：新记录 %1 条，已有 0 条").arg(n));

  p.download();
  p.waitKept();
  EXPECT_EQ(p.status(), QStringLiteral("已存入数据库：新记录 0 条，已有 %1 条").arg(n));

  // The same memory as an image file: nothing new, its name and size kept.
  ASSERT_TRUE(p.window.files().saveRaw(path("memory.bin")));
  ASSERT_TRUE(p.open(path("memory.bin")));
  p.waitKept();
  EXPECT_EQ(p.status(), QStringLiteral("已打开：%1；已存入数据库：新记录 0 条，已有 %2 条")
                            .arg(QDir::toNativeSeparators(path("memory.bin")))
                            .arg(n));
  // A table: its rows, whatever the window's table held before.
  const QByteArray csv = p.savedCsv(path("open.csv"));
  const qint64 rows = qint64(p.form->table().recordCount());
  ASSERT_TRUE(p.open(path("open.csv")));
  p.waitKept();
  const std::vector<library::ImportInfo> all = importsIn(libraryPath());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].source.kind, library::SourceKind::Image);
  EXPECT_EQ(all[1].source.filePath, path("memory.bin"));
  EXPECT_EQ(all[1].source.fileSize, QFileInfo(path("memory.bin")).size());
  EXPECT_EQ(all[0].source.kind, library::SourceKind::Table);
  EXPECT_EQ(all[0].records, rows);
  EXPECT_FALSE(all[0].hasRaw);
  EXPECT_EQ(p.savedCsv(path("again.csv")), csv) << "the table shows what it showed";
}

// A library that cannot be used: one line in the status bar, and the window
// exactly as without a library (message panel, table, buttons).
TEST_F(Kept, ABrokenLibraryIsOneLineAndTheWindowWorksOnAsWithout) {
  Program none(QString{});
  none.download();
  const QByteArray table = none.savedCsv(path("none.csv"));
  const QString messages = none.form->RichEdit1->toPlainText();
  ASSERT_EQ(none.window.keeping().keeper(), nullptr);

  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.sqlite")));
  const QByteArray garbage = QByteArray("not a database at all\n").repeated(400);
  writeFile(path("garbage.sqlite"), garbage);
  for (const char* name : {"folder.sqlite", "garbage.sqlite"}) {
    SCOPED_TRACE(name);
    Program p(path(name));
    p.download();
    p.waitKept();
    const QString line = p.status();
    EXPECT_TRUE(line.startsWith(QStringLiteral("未存入测量数据库："))) << line.toStdString();
    EXPECT_TRUE(line.contains(QLatin1String(name))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_EQ(p.form->RichEdit1->toPlainText(), messages) << "the message panel says what it says without";
    EXPECT_EQ(p.savedCsv(path("with.csv")), table);
    EXPECT_TRUE(p.form->BtnTrans->isEnabled());
    // A second download works as the first and says the same.
    p.download();
    p.waitKept();
    EXPECT_EQ(p.status(), line);
  }
  EXPECT_EQ(readAll(path("garbage.sqlite")), garbage) << "a file that is no library is left as it was";
  EXPECT_TRUE(QFileInfo(path("folder.sqlite")).isDir());
}

// Another program writing to the library longer than the wait: one line, the
// table as without; once it is done, the next download is kept again.
TEST_F(Kept, ALibraryHeldByAnotherProgramSaysSoAndTheNextDownloadIsKept) {
  Program none(QString{});
  none.download();
  const QByteArray table = none.savedCsv(path("none.csv"));
  ASSERT_TRUE(library::Library::open(libraryPath()).library);  // made, then closed
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(libraryPath()).constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Program p(libraryPath());
  p.download();
  EXPECT_EQ(p.savedCsv(path("with.csv")), table) << "the table does not wait for the library";
  p.waitKept();
  EXPECT_TRUE(p.status().startsWith(QStringLiteral("未存入测量数据库："))) << p.status().toStdString();
  EXPECT_TRUE(p.status().contains(QStringLiteral("正被另一个程序占用"))) << p.status().toStdString();
  EXPECT_EQ(p.form->RichEdit1->toPlainText(), none.form->RichEdit1->toPlainText());
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  p.download();
  p.waitKept();
  EXPECT_TRUE(p.status().startsWith(QStringLiteral("已存入数据库：新记录 "))) << p.status().toStdString();
}

struct Browse : Kept {
  Program p{libraryPath()};
  app::LibraryWindow* w = nullptr;
  qint64 n = 0;

  void SetUp() override {
    p.download();
    p.waitKept();
    p.download();
    p.waitKept();
    p.window.actionLibrary->trigger();
    w = p.window.libraryWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->usable()) << w->reasonLabel->text().toStdString();
    ASSERT_EQ(w->imports->rowCount(), 2);
    n = w->imports->importAt(1)->records;
  }
  int found() const { return w->records->rowCount(); }
};

TEST_F(Browse, TheImportsNewestFirstAndTheFilters) {
  EXPECT_EQ(w->windowTitle(), QStringLiteral("测量数据库 - Phylomet"));
  for (QWidget* c : w->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                         qobject_cast<QAbstractItemView*>(c) || qobject_cast<QLineEdit*>(c) ||
                         qobject_cast<QAbstractSpinBox*>(c);
    if (!control || c->window() != w || !c->isVisibleTo(w)) continue;
    // Parts of a control: a spin box's line, a combo box's list, a table's headers.
    if (qobject_cast<QAbstractSpinBox*>(c->parent()) || qobject_cast<QComboBox*>(c->parent()) ||
        qobject_cast<QAbstractItemView*>(c->parent()))
      continue;
    EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className();
  }
  EXPECT_EQ(p.window.actionLibrary->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_EQ(w->imports->importAt(0)->newRecords, 0);
  EXPECT_EQ(w->imports->importAt(1)->newRecords, n);
  EXPECT_EQ(found(), n);
  EXPECT_EQ(w->countLabel->text(), QStringLiteral("%1 条记录").arg(n));

  // New in the selected import: none in the second, all in the first.
  w->newInImport->setChecked(true);
  w->importsView->selectRow(0);
  EXPECT_EQ(found(), 0);
  w->importsView->selectRow(1);
  EXPECT_EQ(found(), n);
  w->newInImport->setChecked(false);

  // Each mode: the records of that mode, as many as its table shows (a
  // record marked as left out by the instrument is in neither).
  qint64 tableRows[2];
  p.form->RdBtnOpen->click();
  tableRows[0] = qint64(p.form->table().recordCount());
  p.form->RdBtnClose->click();
  tableRows[1] = qint64(p.form->table().recordCount());
  ASSERT_GT(tableRows[0], 0);
  ASSERT_GT(tableRows[1], 0);
  for (int m : {1, 2}) {
    w->modeBox->setCurrentIndex(m);
    EXPECT_EQ(found(), tableRows[m - 1]);
    const auto mode = m == 1 ? download::PathMode::OpenPath : download::PathMode::ClosedPath;
    for (const library::RecordEntry& e : w->records->entries()) ASSERT_EQ(e.values.mode, mode);
  }
  w->modeBox->setCurrentIndex(0);

  // A part of one name, in any case: only the records so named.
  const QString name = w->records->entries().back().values.nameText();
  ASSERT_FALSE(name.isEmpty());
  QSignalSpy refound(w->records, &QAbstractItemModel::modelReset);
  w->nameEdit->setText(name.left(2).toLower());
  ASSERT_TRUE(refound.wait(5000)) << "found again once the typing pauses";
  ASSERT_GT(found(), 0);
  EXPECT_LT(found(), n);
  for (const library::RecordEntry& e : w->records->entries())
    ASSERT_TRUE(e.values.nameText().contains(name.left(2), Qt::CaseInsensitive));
}

TEST_F(Browse, ARemarkIsKeptAndAnotherWindowSeesIt) {
  const QModelIndex cell = w->records->index(3, app::RecordsModel::Remark);
  ASSERT_TRUE(w->records->flags(cell) & Qt::ItemIsEditable);
  EXPECT_FALSE(w->records->flags(w->records->index(3, app::RecordsModel::Pn)) & Qt::ItemIsEditable);
  const qint64 id = w->records->entries()[3].id;
  ASSERT_TRUE(w->records->setData(cell, QStringLiteral("叶片有虫害"), Qt::EditRole));
  EXPECT_EQ(w->records->data(cell, Qt::DisplayRole).toString(), QStringLiteral("叶片有虫害"));

  // Another connection, as the program's next start makes.
  app::LibraryWindow again(libraryPath(), *p.form, p.window.files());
  again.refresh();
  ASSERT_TRUE(again.usable());
  const auto& entries = again.records->entries();
  const auto it = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
  ASSERT_NE(it, entries.end());
  EXPECT_EQ(it->remark, QStringLiteral("叶片有虫害"));
}

TEST_F(Browse, ShownInTheTableTheyAreTheDownloadsRows) {
  const QByteArray open = p.savedCsv(path("open.csv"));
  p.form->RdBtnClose->click();
  const QByteArray closed = p.savedCsv(path("closed.csv"));
  p.form->RdBtnOpen->click();

  w->modeBox->setCurrentIndex(2);
  const QString said = p.form->RichEdit1->toPlainText();
  ASSERT_TRUE(w->showInTable());
  EXPECT_EQ(p.form->RichEdit1->toPlainText(), said) << "the library window says it, not the message panel";
  EXPECT_EQ(p.form->table().source(), download::ResultsTable::Source::Csv);
  EXPECT_TRUE(p.form->RdBtnClose->isChecked());
  EXPECT_EQ(p.savedCsv(path("shown.csv")), closed);

  // All modes, a selection: the selection's rows of the first one's mode.
  w->modeBox->setCurrentIndex(0);
  const auto& entries = w->records->entries();
  const auto firstOpen = std::find_if(entries.begin(), entries.end(),
                                      [](const auto& e) { return e.values.mode == download::PathMode::OpenPath; });
  ASSERT_NE(firstOpen, entries.end());
  const int row = int(firstOpen - entries.begin());
  w->recordsView->selectionModel()->select(w->records->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w->recordsView->selectionModel()->select(w->records->index(row + 1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_TRUE(w->showInTable());
  EXPECT_TRUE(p.form->RdBtnOpen->isChecked());
  const qsizetype headerEnd = open.indexOf("\r\n") + 2;
  const QByteArray shown = p.savedCsv(path("selected.csv"));
  EXPECT_EQ(shown.left(headerEnd), open.left(headerEnd));
  EXPECT_TRUE(open.contains(shown.mid(headerEnd, shown.indexOf("\r\n", headerEnd) + 2 - headerEnd)));
  EXPECT_LE(p.form->table().recordCount(), 2u);
  EXPECT_GE(p.form->table().recordCount(), 1u);

  // All of one mode again: the download's open-path table, byte for byte.
  w->recordsView->clearSelection();
  w->modeBox->setCurrentIndex(1);
  ASSERT_TRUE(w->showInTable());
  EXPECT_EQ(p.savedCsv(path("shown_open.csv")), open);

  // During a download the user is asked first, as for an opened file; kept
  // running, the download goes on and the table stays.
  const QByteArray before = p.savedCsv(path("before.csv"));
  QStringList asked;
  p.window.files().confirm = [&asked](const QString& q) {
    asked << q;
    return false;
  };
  p.form->BtnTrans->click();
  ASSERT_NE(p.form->session().link.LinkState, ilink::StateIdle);
  w->modeBox->setCurrentIndex(2);
  EXPECT_FALSE(w->showInTable());
  EXPECT_EQ(asked.size(), 1);
  EXPECT_NE(p.form->session().link.LinkState, ilink::StateIdle);
  EXPECT_EQ(p.savedCsv(path("after.csv")), before);
}

TEST_F(Browse, ExportedAndWrittenOutTheyAreTheDownloadsBytes) {
  const QByteArray open = p.savedCsv(path("open.csv"));
  ASSERT_TRUE(p.window.files().exportUtf8(path("open_utf8.csv")));
  const QByteArray raw(p.form->session().download.rawBytes().data(), p.form->session().download.rawBytes().size());
  QString file, filter;
  w->runSaveDialog = [&](QFileDialog& d) {
    if (!filter.isEmpty()) d.selectNameFilter(filter);
    return testing_support::acceptSaveDialog(d, file, QMessageBox::Yes).accepted;
  };
  w->modeBox->setCurrentIndex(1);
  const struct {
    const char* filter;
    QByteArray expected;
  } exports[] = {{"CSV (GB2312) (*.csv)", open}, {"CSV (UTF-8) (*.csv)", readAll(path("open_utf8.csv"))}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.filter);
    file = path("exported.csv");
    filter = QString::fromUtf8(e.filter);
    ASSERT_TRUE(w->exportCsv()) << w->statusLine->text().toStdString();
    EXPECT_EQ(readAll(file), e.expected);
  }
  // Each import's bytes as they came, the first as the second.
  filter.clear();
  for (int row : {1, 0}) {
    w->importsView->selectRow(row);
    file = path(row ? "first.bin" : "second.bin");
    ASSERT_TRUE(w->saveRaw()) << w->statusLine->text().toStdString();
    EXPECT_EQ(readAll(file), raw);
  }
  // A save that cannot be made says why in the window, not in the message panel.
  const QString messages = p.form->RichEdit1->toPlainText();
  file = path("missing/folder/out.bin");
  EXPECT_FALSE(w->saveRaw());
  EXPECT_TRUE(w->statusLine->text().contains(QLatin1String("out.bin"))) << w->statusLine->text().toStdString();
  EXPECT_EQ(p.form->RichEdit1->toPlainText(), messages);
}

TEST_F(Kept, WithoutALibraryTheWindowSaysWhyAndOffersNothing) {
  const QByteArray garbage = QByteArray("garbage\n").repeated(600);
  writeFile(path("garbage.sqlite"), garbage);
  const QString cases[] = {QString(), path("garbage.sqlite")};
  for (const QString& library : cases) {
    SCOPED_TRACE(library.toStdString());
    Program p(library);
    p.window.actionLibrary->trigger();
    app::LibraryWindow* w = p.window.libraryWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->usable());
    EXPECT_FALSE(w->content->isVisible());
    EXPECT_FALSE(w->reasonLabel->text().isEmpty());
    if (!library.isEmpty()) {
      EXPECT_TRUE(w->reasonLabel->text().contains(QLatin1String("garbage.sqlite")));
    }
  }
  EXPECT_EQ(readAll(path("garbage.sqlite")), garbage);
}

TEST_F(Kept, ANewImportShowsInAnOpenLibraryWindow) {
  Program p(libraryPath());
  p.window.actionLibrary->trigger();
  app::LibraryWindow* w = p.window.libraryWindow();
  ASSERT_TRUE(w->usable()) << w->reasonLabel->text().toStdString();
  EXPECT_EQ(w->imports->rowCount(), 0);
  p.download();
  p.waitKept();
  EXPECT_EQ(w->imports->rowCount(), 1);
  EXPECT_GT(w->records->rowCount(), 0);
}

}  // namespace
