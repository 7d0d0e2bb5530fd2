// Copy of a table's selected range as tab-separated text with its header row,
// on the results table, the fit table, the library's records and the live
// results; and the results table's header and mode cells in the interface
// language while its files keep theirs.
#include "app/Unit1.h"
#include "app/library_keeping.h"
#include "app/library_window.h"
#include "app/live_results.h"
#include "app/main_window.h"
#include "app/table_copy.h"
#include "download/csv_export.h"
#include "i18n/language.h"
#include "library/keeper.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

namespace {

// Runs the main window against a simulated platform and instrument and compares the clipboard's
// exact text, tabs and line ends included, after Ctrl+C on a selection. download() fills the
// results table from the instrument's sample memory and has to come before a test reads rows
// there; the live results are a separate widget the test fills itself. The interface language is
// shared by the whole process, so a test that switches it relies on the teardown to put Chinese
// back.
struct TableCopy : ::testing::Test {
  // Declared first, so it is destroyed last: the window that was given the library's path in this
  // folder is gone before the folder is removed.
  QTemporaryDir dir;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  TForm1* form = new TForm1(platform);
  app::MainWindow window{form, dir.filePath(QStringLiteral("library.sqlite"))};

  void SetUp() override {
    platform.plugInstrument(&instrument);
    window.show();
    platform.processPending();
  }
  // Runs after a failed assertion too, so a test that stops while English is on does not pass it
  // to the next.
  void TearDown() override { i18n::useLanguage(i18n::Language::Chinese); }
  void download() {
    form->BtnTrans->click();
    // Delivers the platform's pending events until the link is idle again, fifty rounds at most,
    // so a transfer that stalls ends in the failed check below and not in an endless loop.
    for (int i = 0; i < 50 && form->session().link.LinkState != ilink::StateIdle; ++i) platform.processPending();
    ASSERT_TRUE(form->table().filled());
  }
  // The clipboard's text after Ctrl+C on view.
  static QString copied(QAbstractItemView* view) {
    // A known text goes in first: if the key copies nothing, it comes back unchanged and cannot be
    // mistaken for an earlier copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
  }
  // Both corners are zero-based and included: 0, 1, 2, 4 marks three rows of four cells. An
  // earlier selection is replaced.
  static void select(QAbstractItemView* view, int top, int left, int bottom, int right) {
    const QAbstractItemModel* m = view->model();
    view->selectionModel()->select(QItemSelection(m->index(top, left), m->index(bottom, right)),
                                   QItemSelectionModel::ClearAndSelect);
  }
};

// The window's texts follow the interface language; the grid's own cells and
// its CSV files stay as they always were.
TEST_F(TableCopy, TheResultsTableShowsTheInterfaceLanguageAndSavesItsOwnTexts) {
  download();
  const download::ResultsTable& t = form->table();
  const QByteArray chineseCsv = download::csvBytes(t), chineseUtf8 = download::csvBytes(t, download::CsvEncoding::Utf8);
  const struct {
    i18n::Language language;
    QStringList headers;  // columns 0 to 3
    QString mode;
  } cases[] = {
      {i18n::Language::Chinese, {"文件名", "时间日期", "测量方式", "V(L/min)"}, "开路"},
      {i18n::Language::English, {"Name", "Date and time", "Mode", "V(L/min)"}, "Open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.language));
    ASSERT_TRUE(i18n::useLanguage(c.language));
    QStringList shown;
    for (int col = 0; col < 4; ++col) shown << t.headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(shown, c.headers);
    EXPECT_EQ(t.headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ta(℃)")) << "units stay";
    EXPECT_EQ(t.data(t.index(0, 2), Qt::DisplayRole).toString(), c.mode);
    EXPECT_EQ(t.data(t.index(int(t.recordCount()), 2), Qt::DisplayRole).toString(), QString()) << "trailing row";
    // cellText() takes the column first, then the row, and counts the header as row 0, while the
    // model's rows start at the first record. So cellText(2, 1) is the same cell as index(0, 2)
    // above, here in the grid's own text.
    EXPECT_EQ(t.cellText(0, 0), QStringLiteral("文件名")) << "the grid's own cells";
    EXPECT_EQ(t.cellText(2, 1), QStringLiteral("开路"));
    EXPECT_EQ(download::csvBytes(t), chineseCsv);
    EXPECT_EQ(download::csvBytes(t, download::CsvEncoding::Utf8), chineseUtf8);
  }
}

TEST_F(TableCopy, ARangeOfTheEnglishResultsTableWithItsHeader) {
  ASSERT_TRUE(i18n::useLanguage(i18n::Language::English));
  download();
  select(form->StrGrid1, 0, 1, 2, 4);
  EXPECT_EQ(copied(form->StrGrid1).toStdString(),
            "Date and time\tMode\tV(L/min)\tA(cm2)\n"
            "2024/06/18  09:12:05\tOpen\t0.50\t6.00\n"
            "2024/06/18  09:13:40\tOpen\t0.50\t6.00\n"
            "2024/06/18  09:15:15\tOpen\t0.50\t6.00\n");
}

// A 3 x 4 range of the live results, and cells of no rectangle: the bounding
// rectangle with only the selected cells filled; a tab or a line end inside a
// cell is a space.
TEST_F(TableCopy, TheLiveResultsCopyTheirRangeAndOnlyTheSelectedCells) {
  app::LiveResults results;
  for (int r = 0; r < 4; ++r) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < app::LiveResults::ColumnCount; ++c) item->setText(c, QStringLiteral("r%1c%2").arg(r).arg(c));
    results.addTopLevelItem(item);
  }
  // Each tab, line feed and carriage return becomes one space of its own, so the \r\n gives two:
  // the cell is copied as "a b c  d".
  results.topLevelItem(2)->setText(3, QStringLiteral("a\tb\nc\r\nd"));
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> cells;  // row, column
    // A header line, then one line for each row from the topmost selected to the lowest. The cells
    // {0, 1}, {2, 0} and {3, 2} span rows 0 to 3 and columns 0 to 2; row 1, with nothing selected,
    // still gives a line of two tabs.
    const char* text;
  } cases[] = {
      {"rows 1-3, columns 2-5",
       {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 2}, {3, 3}, {3, 4}, {3, 5}},
       "方式\tPn\tTr\tGs\n"
       "r1c2\tr1c3\tr1c4\tr1c5\n"
       "r2c2\ta b c  d\tr2c4\tr2c5\n"
       "r3c2\tr3c3\tr3c4\tr3c5\n"},
      {"three cells of no rectangle",
       {{0, 1}, {2, 0}, {3, 2}},
       "时间\t文件名\t方式\n"
       "\tr0c1\t\n"
       "\t\t\n"
       "r2c0\t\t\n"
       "\t\tr3c2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    results.selectionModel()->clearSelection();
    for (const auto& [row, col] : c.cells)
      results.selectionModel()->select(results.model()->index(row, col), QItemSelectionModel::Select);
    EXPECT_EQ(app::selectedTableText(results).toStdString(), c.text);
    EXPECT_EQ(copied(&results).toStdString(), c.text);
  }
  results.selectionModel()->clearSelection();
  EXPECT_EQ(copied(&results), QStringLiteral("before")) << "nothing selected, nothing copied";
}

// The fit table and the library's records have the same copy, Ctrl+C and 复制.
TEST_F(TableCopy, EveryTableOfTheWindowsHasItsCopy) {
  download();
  library::Keeper* keeper = window.keeping().keeper();
  ASSERT_NE(keeper, nullptr);
  // The keeper has to finish its pending work before the library window opens, because the records
  // view must have rows below. pending() is read again after each signal, and a minute without one
  // ends the test.
  QSignalSpy kept(keeper, &library::Keeper::kept);
  while (keeper->pending() > 0) ASSERT_TRUE(kept.wait(60000)) << "the keeper never answered";
  window.actionLightResponse->trigger();
  window.actionLibrary->trigger();
  auto* fits = window.findChild<QTableView*>(QStringLiteral("resultsView"));
  ASSERT_NE(fits, nullptr);
  ASSERT_NE(window.libraryWindow(), nullptr);
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{form->StrGrid1, fits, window.libraryWindow()->recordsView}) {
    SCOPED_TRACE(view->accessibleName().toStdString());
    auto* copy = view->findChild<QAction*>(QStringLiteral("tableCopy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("复制"));
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    ASSERT_GT(view->model()->rowCount(), 0);
    select(view, 0, 0, 0, 0);
    // The three tables have different columns, so the expected text is taken from each view's own
    // model. One selected cell gives two lines, its column's header and the cell.
    const QString header = view->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    const QString cell = view->model()->data(view->model()->index(0, 0), Qt::DisplayRole).toString();
    EXPECT_EQ(copied(view), header + u'\n' + cell + u'\n');
  }
}

}  // namespace
