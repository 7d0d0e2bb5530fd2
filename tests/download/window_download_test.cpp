// A download in the real window against the simulated instrument holding a
// small memory image: the messages, the progress bar, both tables, and saves
// compared byte for byte with golden files.
#include "app/Unit1.h"
#include "common/number_format.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include "support/locale_pin.h"

#include <gtest/gtest.h>

namespace {

// Reads a file from the test data folder. One that cannot be opened fails the test and gives an
// empty array.
QByteArray testFile(const char* name) {
  QFile f(QStringLiteral(PHYLOMET_TEST_DATA "/") + QLatin1String(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

// The marker text keeps a file that could not be opened from passing for an empty one in a
// comparison.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The real form on the simulated platform. The platform is declared before the form that is built
// on it and so is destroyed after it. The locale is pinned to US English, with its decimal point,
// so that the shown numbers do not depend on the machine's settings.
struct WindowDownload : ::testing::Test {
  WindowDownload() { testing_support::pinLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~WindowDownload() override { testing_support::pinLocale(QLocale::c()); }

  sim::SimPlatform platform;
  sim::SimInstrument instrument{testFile("fixture_memory.bin")};
  TForm1 form{platform};
  QTemporaryDir dir;

  // Plugs the instrument in and lets the form find it. A click on a disabled button does nothing
  // in Qt, so the tests stop here if the download button is not enabled.
  void SetUp() override {
    form.session().exitAction = [] {};
    platform.plugInstrument(&instrument);
    form.show();
    platform.processPending();
    ASSERT_TRUE(form.BtnTrans->isEnabled());
  }

  // Runs the simulation until nothing is pending, then delivers the events posted to the form
  // itself. Without the second call the progress bar could still show an earlier value.
  void settle() {
    platform.processPending();
    QCoreApplication::sendPostedEvents(&form);  // the coalesced progress update
  }

  // Counts rows as the grid does, with the header as row 0. The model keeps its header apart and
  // starts its rows at 0, so grid row 3 is model row 2.
  QString shown(int col, int gridRow) const {
    if (gridRow == 0) return form.StrGrid1->model()->headerData(col, Qt::Horizontal).toString();
    return form.StrGrid1->model()->index(gridRow - 1, col).data().toString();
  }

  // Saves through BtnSave, checking what the dialog proposes.
  void save(const QString& path, const QString& title, const QString& prefix) {
    // Set by the dialog hook. If the click never ran the hook, none of the checks inside it would
    // run either, and only this flag would show it.
    bool asked = false;
    // The hook refers to this function's locals and stays in the form after the return, so a new
    // one must be set before BtnSave is clicked again.
    form.runSaveDialog = [&](QFileDialog& d) {
      asked = true;
      EXPECT_EQ(d.windowTitle(), title);
      EXPECT_EQ(d.nameFilters(), QStringList{QStringLiteral("*.csv (*.csv)")});
      EXPECT_EQ(d.defaultSuffix(), QStringLiteral("csv"));
      EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite)) << "Qt asks before replacing a file";
      // The proposed name has no extension; the dialog adds its default one.
      EXPECT_EQ(QFileInfo(d.selectedFiles().value(0)).fileName(),
                prefix + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv"));
      // Choosing the file and returning true stands for a user who accepts the dialog; returning
      // false stands for a cancel.
      d.selectFile(path);
      return true;
    };
    form.BtnSave->click();
    EXPECT_TRUE(asked);
  }
};

TEST_F(WindowDownload, FromTheClickToTheSavedFiles) {
  form.BtnTrans->click();
  settle();
  EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("仪器内部光合数据个数:6\n数据传输完成。"));
  // Six records in the fixture: two open, two closed, one of both modes and one excluded. The bar
  // counts them all, while each table shows three.
  EXPECT_EQ(form.PBar1->maximum(), 6);
  EXPECT_EQ(form.PBar1->value(), 6);
  EXPECT_TRUE(form.BtnTrans->isEnabled());
  EXPECT_FALSE(form.BtnOnLine->isEnabled());

  // The open-path table.
  EXPECT_TRUE(form.RdBtnOpen->isChecked());
  // The header, three records and an empty last row. The model has one row less because its header
  // is no row.
  EXPECT_EQ(form.table().gridRowCount(), 5);
  EXPECT_EQ(form.StrGrid1->model()->rowCount(), 4);
  EXPECT_EQ(shown(0, 0), QStringLiteral("文件名"));
  EXPECT_EQ(shown(11, 0), QStringLiteral("Ta(℃)"));
  EXPECT_EQ(shown(0, 1), QStringLiteral("LEAF0001"));
  EXPECT_EQ(shown(1, 1), QStringLiteral("2024/06/18  09:12:05"));
  EXPECT_EQ(shown(13, 2), QStringLiteral("-1.04"));
  EXPECT_EQ(shown(0, 3), QStringLiteral("杨树0012"));
  EXPECT_EQ(shown(0, 4), QString());
  EXPECT_EQ(form.StrGrid1->columnWidth(1), 119);
  EXPECT_EQ(form.StrGrid1->columnWidth(0), 64);

  const QString openPath = dir.filePath(QStringLiteral("open.csv"));
  save(openPath, QStringLiteral("存储开路测量表格数据"), QStringLiteral("GH_O_"));
  EXPECT_EQ(readAll(openPath), testFile("golden_open.csv"));

  // The closed-path table by its radio button.
  form.RdBtnClose->click();
  EXPECT_FALSE(form.RdBtnOpen->isChecked());
  // Again three records: the two closed ones and the one that belongs to both modes.
  EXPECT_EQ(form.table().gridRowCount(), 5);
  EXPECT_EQ(shown(7, 0), QStringLiteral("Δt(s)"));
  // A number of five digits is written in full after the name, where shorter ones are padded to
  // four.
  EXPECT_EQ(shown(0, 3), QStringLiteral("A,B10000"));
  EXPECT_EQ(shown(12, 3), QStringLiteral("6553.5"));
  EXPECT_EQ(form.StrGrid1->columnWidth(1), 119) << "a refill keeps the column widths";

  const QString closedPath = dir.filePath(QStringLiteral("closed.csv"));
  save(closedPath, QStringLiteral("存储闭路测量表格数据"), QStringLiteral("GH_C_"));
  EXPECT_EQ(readAll(closedPath), testFile("golden_closed.csv"));
  EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("仪器内部光合数据个数:6\n数据传输完成。"))
      << "a save that works says nothing";
}

// Both outcomes in one session, so that the message lines at the end also show that the cancel
// added none.
TEST_F(WindowDownload, ACancelledSaveWritesNothingAndAFailedOneSaysWhy) {
  form.BtnTrans->click();
  settle();
  const QString path = dir.filePath(QStringLiteral("t.csv"));
  form.runSaveDialog = [&](QFileDialog& d) {
    d.selectFile(path);
    return false;
  };
  form.BtnSave->click();
  EXPECT_FALSE(QFile::exists(path));

  // The folder does not exist, so the file cannot be created there.
  const QString bad = dir.filePath(QStringLiteral("no/such/folder/t.csv"));
  save(bad, QStringLiteral("存储开路测量表格数据"), QStringLiteral("GH_O_"));
  EXPECT_FALSE(QFile::exists(bad));
  const QStringList lines = form.RichEdit1->toPlainText().split(QLatin1Char('\n'));
  // Two lines from the download and one from the failed save. This has to be an ASSERT, because
  // lines[2] is read next.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("表格未保存"))) << lines[2].toStdString();
}

// Switching the table in the middle of a download must neither disturb the transfer nor decide
// which table is shown at its end.
TEST_F(WindowDownload, ARadioButtonDuringTheDownloadShowsTheRecordsSoFar) {
  form.BtnTrans->click();
  // The count reply and 8 packets: the skip block, two open records, one
  // closed, one excluded; the record of both modes is still to come.
  platform.deliverReports(1 + 8);
  form.RdBtnClose->click();
  // The header, the one closed record received so far and the empty last row.
  EXPECT_EQ(form.table().gridRowCount(), 3);
  EXPECT_EQ(shown(0, 1), QStringLiteral("A10001"));
  settle();
  // The download went on and ended with the open-path table of everything.
  EXPECT_TRUE(form.RdBtnOpen->isChecked());
  EXPECT_EQ(form.table().gridRowCount(), 5);
  EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("仪器内部光合数据个数:6\n数据传输完成。"));
}

TEST_F(WindowDownload, TheBuiltInSampleMemoryFillsBothTables) {
  // The instrument is already connected with the fixture's memory; the new image has to be in
  // place before the click that downloads it.
  instrument.setMemory(sim::sampleMemory());
  form.BtnTrans->click();
  settle();
  // Takes off the header and the empty last row, which leaves the number of records shown.
  const int open = form.table().gridRowCount() - 2;
  form.RdBtnClose->click();
  // A record of both modes is counted here and among the open ones, but once by the instrument.
  // The last check therefore needs more excluded records in the sample than records of both modes.
  const int closed = form.table().gridRowCount() - 2;
  EXPECT_GE(open, 20);
  EXPECT_GE(closed, 8);
  // Only the first line is compared, the one with the record count.
  EXPECT_EQ(form.RichEdit1->toPlainText().section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("仪器内部光合数据个数:") + QString::number(instrument.recordCount()));
  // Excluded records are counted by the instrument but shown in neither table.
  EXPECT_GT(instrument.recordCount(), open + closed);
}

}  // namespace
