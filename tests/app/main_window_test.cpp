// The main window around TForm1: the client stays 1308 x 703 with every
// control where it was, the menu bar takes no focus, closing goes through
// FormClose; files opened into the table and saved again, byte for byte.
#include "support/test_files.h"

#include "app/Unit1.h"
#include "app/analysis_window.h"
#include "app/data_files.h"
#include "app/diagnostic_dialog.h"
#include "app/live_chart_window.h"
#include "app/main_window.h"
#include "app/plot_export.h"
#include "download/csv_export.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/clean_csv.h"
#include "support/locale_pin.h"
#include "support/save_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <QMenuBar>
#include <QStatusBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::readAll;
using testing_support::writeFile;

// Opens path and waits for the read off the GUI thread to be shown.
bool openFile(app::DataFiles& files, const QString& path) {
  // The spy has to exist before open() runs. wait() counts only signals that arrive after it
  // starts, so this helper relies on opened being emitted from the event loop and not from inside
  // open().
  QSignalSpy spy(&files, &app::DataFiles::opened);
  // A refusal at once, such as a second file while one is being read, is returned without waiting;
  // otherwise the wait would run its full 60 seconds.
  if (!files.open(path)) return false;
  if (!spy.wait(60000)) return false;
  // The signal's first argument says whether the file was shown. A false result here can mean
  // refused, timed out or read and rejected, so callers that need the reason look at the message
  // panel.
  return spy.first().first().toBool();
}

// Members are destroyed in reverse order, so the window, and the form inside it, go before the
// instrument and the platform they work with. Keep platform and instrument declared first.
struct Host : ::testing::Test {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  // A bare pointer because the window below takes the form over and destroys it; the fixture must
  // not delete it.
  TForm1* form = new TForm1(platform);
  app::MainWindow window{form};
  QTemporaryDir dir;
  int exits = 0;

  void SetUp() override {
    // Exits are counted instead of carried out, so a test can trigger one and still look at the
    // window afterwards.
    form->session().exitAction = [this] { ++exits; };
    // Plugged before the window shows, so that the pending events run below bring the form to a
    // connected state before the test body starts.
    platform.plugInstrument(&instrument);
    window.show();
    platform.processPending();
  }
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
  // Field -1 is the text after the last line break, that is the newest line of the panel.
  QString lastMessage() const { return form->RichEdit1->toPlainText().section('\n', -1); }
  void download() {
    form->BtnTrans->click();
    // Each round delivers what is pending. The limit of 50 turns a stuck transfer into a failed
    // assertion below instead of a test that hangs.
    for (int i = 0; i < 50 && form->session().link.LinkState != ilink::StateIdle; ++i) platform.processPending();
    // A fatal assertion in a helper leaves only the helper: the calling test goes on, with this
    // failure recorded.
    ASSERT_TRUE(form->table().filled());
  }
  // Writes the table as the checked mode shows it and returns the bytes. It calls saveCsv
  // directly, so no dialog is involved and saved.csv is simply replaced on each call. Tests
  // compare two of these results to tell whether the table changed.
  QByteArray savedCsv() {
    const common::Failure r = download::saveCsv(form->table(), path("saved.csv"));
    EXPECT_FALSE(r) << r.reason().toStdString();
    return readAll(path("saved.csv"));
  }
};

TEST_F(Host, TheClientIsTForm1UnmovedUnderAMenuBarThatTakesNoFocus) {
  EXPECT_EQ(form->size(), QSize(1308, 703));
  // The status line below the client grows the window, not shrinks TForm1.
  EXPECT_EQ(window.size(), QSize(1308, 703 + window.menuBar()->height() + window.statusBar()->height()));
  // The client begins under the menu bar and is 703 high, so its y = 703 mapped into the window is
  // the first row below it, where the status bar must begin.
  EXPECT_EQ(window.statusBar()->geometry().top(), form->mapTo(&window, QPoint(0, 703)).y());
  EXPECT_EQ(form->mapTo(&window, QPoint(0, 0)), QPoint(0, window.menuBar()->height()));
  // Controls keep their place relative to the client area.
  EXPECT_EQ(form->BtnTrans->geometry(), TForm1(platform).BtnTrans->geometry());
  EXPECT_EQ(window.menuBar()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Phylomet"));
  const QStringList menus{window.menuFile->title(), window.menuAnalysis->title(), window.menuHelp->title()};
  EXPECT_EQ(menus, QStringList({"文件(&F)", "分析(&A)", "帮助(&H)"}));
  EXPECT_EQ(window.actionOpen->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(window.actionExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

  window.actionExit->trigger();
  // The count runs on through the test: the menu action brings it to 1 and closing the window to
  // 2, so each path must reach the exit exactly once.
  EXPECT_EQ(exits, 1) << "退出 takes BtnExit's path";
  window.close();
  EXPECT_EQ(exits, 2) << "closing the window goes through FormClose";
}

TEST_F(Host, ADownloadSavedRawAndOpenedAgainGivesTheSameCsvInBothModes) {
  testing_support::pinLocale(QLocale(QLocale::German, QLocale::Germany));  // a decimal comma
  download();
  // Both modes are saved from the live download first. They are the reference for what the
  // reopened raw file must give, which shows that the raw bytes alone are enough to rebuild either
  // table.
  const QByteArray open = savedCsv();
  form->RdBtnClose->click();
  const QByteArray closed = savedCsv();
  ASSERT_TRUE(window.files().hasRaw());
  ASSERT_TRUE(window.files().saveRaw(path("memory.bin")));
  // The raw file is the download buffer cut at DownloadLength, with no header or conversion of its
  // own.
  EXPECT_EQ(readAll(path("memory.bin")), QByteArray(reinterpret_cast<const char*>(form->session().download.buffer()),
                                                    form->session().download.DownloadLength));

  // Another table in between, so the open really refills.
  writeFile(path("other.csv"), open);
  ASSERT_TRUE(openFile(window.files(), path("other.csv")));
  ASSERT_TRUE(openFile(window.files(), path("memory.bin")));
  // A raw image opens in the open-path mode, and the closed-path table is then reached by the
  // button as after a download.
  EXPECT_TRUE(form->RdBtnOpen->isChecked());
  EXPECT_TRUE(lastMessage().contains("memory.bin")) << lastMessage().toStdString();
  EXPECT_EQ(savedCsv(), open);
  form->RdBtnClose->click();
  EXPECT_EQ(savedCsv(), closed);
  // The C locale is pinned again so that the decimal comma does not carry over into later tests.
  testing_support::pinLocale(QLocale::c());
}

TEST_F(Host, ACsvOpenedAndSavedGivesTheSameBytesAndLocksItsMode) {
  download();
  form->RdBtnClose->click();
  // Saved in the closed-path mode, so this file can stand only for that mode. The UTF-8 export
  // made next comes from the same table and is checked against a conversion of these bytes.
  const QByteArray gb = savedCsv();
  ASSERT_TRUE(window.files().exportUtf8(path("utf8.csv")));
  const QByteArray utf8 = readAll(path("utf8.csv"));
  EXPECT_EQ(utf8, testing_support::cleanCsvOfGb(gb));

  // Switched away from the file's own mode on purpose: the first open below has to bring the
  // closed-path button back by itself.
  form->RdBtnOpen->click();
  writeFile(path("gb.csv"), gb);
  writeFile(path("table.txt"), gb);  // a table by its contents, whatever its name
  for (const char* name : {"gb.csv", "utf8.csv", "table.txt"}) {
    SCOPED_TRACE(name);
    // Cleared for each file, so that anything received afterwards was sent because of this open.
    // With the link idle there is nothing to stop, and the link state must stay as it was.
    instrument.clearReceived();
    const int32_t state = form->session().link.LinkState;
    ASSERT_TRUE(openFile(window.files(), path(name)));
    EXPECT_TRUE(instrument.received().empty()) << "nothing running: nothing sent";
    EXPECT_EQ(form->session().link.LinkState, state);
    EXPECT_TRUE(form->RdBtnClose->isChecked());
    EXPECT_FALSE(form->RdBtnOpen->isEnabled()) << "the other mode means nothing for a CSV";
    // A table read from a CSV has no memory image behind it, so there are no raw bytes to save.
    EXPECT_FALSE(window.actionSaveRaw->isEnabled());
    EXPECT_EQ(savedCsv(), gb);
  }
  download();
  EXPECT_TRUE(form->RdBtnClose->isEnabled()) << "a download brings both modes back";
}

// A full table's CSV in UTF-8 is about 17 MB: more than 16 MiB, and opened.
TEST_F(Host, AFullTablesUtf8CsvOpens) {
  download();
  ASSERT_TRUE(window.files().exportUtf8(path("one.csv")));
  const QByteArray one = readAll(path("one.csv"));
  const size_t records = form->table().recordCount();
  ASSERT_GT(records, 0u);
  // The header, then a line per record.
  const qsizetype firstEnd = one.indexOf("\r\n") + 2;
  const QByteArray rows = one.mid(firstEnd);
  // The loop below multiplies these rows, and the final count is right only if one line is one
  // record; a line break inside a cell would spoil it.
  ASSERT_EQ(size_t(rows.count("\r\n")), records);
  QByteArray big = one.left(firstEnd);
  size_t copies = 0;
  // Whole copies are added until the size reaches 17,000,000 bytes. That is above 16 << 20 =
  // 16,777,216, which the next assertion confirms.
  for (; big.size() < 17000000; ++copies) big += rows;
  ASSERT_GT(big.size(), qsizetype(16) << 20);
  writeFile(path("big.csv"), big);
  ASSERT_TRUE(openFile(window.files(), path("big.csv"))) << lastMessage().toStdString();
  // Repeated rows are kept as records of their own: the same rows appended n times give n times
  // the records.
  EXPECT_EQ(form->table().recordCount(), records * copies);
}

// Each case must fail, add a message and leave the table byte for byte as it was. The files cover
// no content, unknown content, a CSV with the wrong header, a path that does not exist, a folder,
// and look-alikes that pass a first glance.
TEST_F(Host, BadFilesSayWhyAndLeaveTheTableAsItWas) {
  download();
  const QByteArray before = savedCsv();
  writeFile(path("empty.csv"), {});
  writeFile(path("noise.bin"), QByteArrayLiteral("\x01\x02\x03 not a memory image"));
  writeFile(path("header.csv"), "name,time\r\n1,2\r\n");
  // A table whose first cell starts with the record mark, long enough for a record.
  writeFile(path("zebra.csv"), "Zebra,notes\r\n" + QByteArray("hello, world\r\n").repeated(20));
  writeFile(path("aa.bin"), QByteArray(100, '\xAA'));
  const QByteArray gb = readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv"));
  // Cut just after the first line break, the + 2 keeping the break itself: a valid header with no
  // row under it is refused rather than shown as an empty table.
  writeFile(path("rowless.csv"), gb.left(gb.indexOf("\r\n") + 2));
  const char* cases[] = {"empty.csv", "noise.bin", "header.csv", "missing.csv",
                         ".",         "zebra.csv", "aa.bin",     "rowless.csv"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    // Taken afresh for each case because the panel keeps the messages of the cases before.
    const int lines = form->RichEdit1->blockCount();
    EXPECT_FALSE(openFile(window.files(), path(name)));
    EXPECT_GT(form->RichEdit1->blockCount(), lines) << "a message says why";
    EXPECT_EQ(savedCsv(), before);
  }
}

TEST_F(Host, AFileNameWithALineBreakStaysOnOneLineOfTheMessagePanel) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names hold no line break";
#endif
  download();
  const QByteArray table = savedCsv();
  struct Case {
    const char* name;
    QByteArray bytes;  // none: no such file
  };
  // One case for each way a name reaches the panel: a file that opens, one with a wrong header,
  // one that is not an image, and one that does not exist. Each name has its break just before
  // "name.", which the last check relies on.
  const Case cases[] = {{"good\nname.csv", table},
                        {"header\nname.csv", "name,time\r\n1,2\r\n"},
                        {"noise\nname.bin", "\x01\x02\x03 not a memory image"},
                        {"gone\nname.csv", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.isEmpty()) writeFile(path(c.name), c.bytes);
    const int before = form->RichEdit1->blockCount();
    // The result is not checked because the cases differ in it; only the wording of the message
    // matters here.
    openFile(window.files(), path(c.name));
    // The panel has one block per line, so dropping as many lines as there were blocks before
    // leaves just what this open added.
    const QStringList added = form->RichEdit1->toPlainText().split('\n').mid(before);
    ASSERT_FALSE(added.isEmpty());
    EXPECT_TRUE(added.join('\n').contains(QString::fromLatin1(c.name).replace('\n', QLatin1String("\\x0a"))))
        << added.join('\n').toStdString();
    // Had the break been printed as it is, the rest of the file name would start a line of its
    // own, beginning with "name.".
    for (const QString& line : added) EXPECT_FALSE(line.startsWith(QLatin1String("name."))) << line.toStdString();
  }
}

// Every save of the window, the table's and the additions', asks before it
// replaces a file; No leaves the file as it was.
TEST_F(Host, EverySaveAsksBeforeReplacingAFile) {
  // The download comes first because the exports need a table, and the two actions come before the
  // lookups because they bring the analysis and chart windows into being.
  download();
  window.actionLightResponse->trigger();
  window.actionLiveCharts->trigger();
  auto* analysis = window.findChild<app::AnalysisWindow*>();
  auto* charts = window.findChild<app::LiveChartWindow*>();
  ASSERT_TRUE(analysis && charts);
  analysis->runFigureDialog = [](app::FigureOptionsDialog&) { return true; };  // the last size, as shown
  using Hook = std::function<bool(QFileDialog&)>;
  // Each save puts the hook on the window that owns the dialog and then presses the real button or
  // menu item, so the whole path from the click to the written file is run.
  struct Case {
    const char* file;
    std::function<void(const Hook&)> save;
  };
  const Case cases[] = {
      {"table.csv",
       [&](const Hook& h) {
         form->runSaveDialog = h;
         form->BtnSave->click();
       }},
      {"utf8.csv",
       [&](const Hook& h) {
         window.runFileDialog = h;
         window.actionExportUtf8->trigger();
       }},
      {"raw.bin",
       [&](const Hook& h) {
         window.runFileDialog = h;
         window.actionSaveRaw->trigger();
       }},
      {"fits.csv",
       [&](const Hook& h) {
         analysis->runSaveDialog = h;
         analysis->exportResultsButton()->click();
       }},
      {"figure.png",
       [&](const Hook& h) {
         analysis->runSaveDialog = h;
         analysis->exportFigureButton()->click();
       }},
      {"log.csv",
       [&](const Hook& h) {
         charts->runSaveDialog = h;
         charts->saveButton()->click();
       }},
      {"diagnose.txt",
       [&](const Hook& h) {
         window.runFileDialog = h;
         window.actionDiagnose->trigger();
         window.diagnosticDialog()->buttonSave->click();
       }},
  };
  const QByteArray morning = "this morning's file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = path(c.file);
    writeFile(file, morning);
    // No goes first and leaves the file untouched, so the Yes pass still starts from the morning's
    // content and needs no second write.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
      testing_support::SaveAnswer a;
      // The hook fills in the answer while the dialog runs, and the answer is read once save
      // returns. This works as long as each of these saves runs its dialog before returning.
      c.save([&](QFileDialog& d) {
        a = testing_support::acceptSaveDialog(d, file, answer);
        return a.accepted;
      });
      EXPECT_TRUE(a.asked);
      EXPECT_EQ(a.accepted, answer == QMessageBox::Yes);
      // Both sides are true or false together: after No the content still equals the morning's,
      // after Yes it must differ.
      EXPECT_EQ(readAll(file) == morning, answer == QMessageBox::No);
    }
  }
}

// What each save dialog shows: its title, its filters, the ending it adds and
// the name it proposes (the analysis window's two exports propose none), all
// in Qt's own dialog with its question before replacing a file.
TEST_F(Host, EverySaveDialogShowsItsTitleFiltersAndName) {
  download();
  window.actionLightResponse->trigger();
  window.actionLiveCharts->trigger();
  auto* analysis = window.findChild<app::AnalysisWindow*>();
  auto* charts = window.findChild<app::LiveChartWindow*>();
  ASSERT_TRUE(analysis && charts);
  const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  using Hook = std::function<bool(QFileDialog&)>;
  // The hook checks the dialog before anything is chosen and then cancels, so the cases need no
  // files and do not affect each other.
  const struct {
    std::function<void(const Hook&)> save;
    QString title;
    QStringList filters;
    QString suffix;
    QString proposed;  // empty: not proposed
  } cases[] = {
      {[&](const Hook& h) {
         form->runSaveDialog = h;
         form->BtnSave->click();
       },
       "存储开路测量表格数据",
       {"*.csv (*.csv)"},
       "csv",
       "GH_O_" + day + ".csv"},
      {[&](const Hook& h) {
         window.runFileDialog = h;
         window.actionExportUtf8->trigger();
       },
       "导出CSV (UTF-8)",
       {"CSV (*.csv)"},
       "csv",
       "GH_O_" + day + "_UTF8.csv"},
      {[&](const Hook& h) {
         window.runFileDialog = h;
         window.actionSaveRaw->trigger();
       },
       "保存原始数据",
       {"原始数据 (*.bin)"},
       "bin",
       "GH_" + day + ".bin"},
      {[&](const Hook& h) {
         analysis->runSaveDialog = h;
         analysis->exportResultsButton()->click();
       },
       "导出拟合结果表",
       {"CSV 文件 (*.csv)"},
       "csv",
       ""},
      {[&](const Hook& h) {
         analysis->runSaveDialog = h;
         analysis->exportFigureButton()->click();
       },
       "导出图形",
       app::kSvgFigures ? QStringList{"PNG 图像 (*.png)", "SVG 矢量图 (*.svg)", "PDF 矢量图 (*.pdf)"}
                        : QStringList{"PNG 图像 (*.png)", "PDF 矢量图 (*.pdf)"},
       "", ""},
      {[&](const Hook& h) {
         charts->runSaveDialog = h;
         charts->saveButton()->click();
       },
       "保存记录",
       {"CSV 文件 (*.csv)"},
       "csv",
       ""},  // the session's start, online-2026-12-15-1432.csv: the charts' own test
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    bool asked = false;
    c.save([&](QFileDialog& d) {
      asked = true;
      EXPECT_EQ(d.windowTitle(), c.title);
      EXPECT_EQ(d.nameFilters(), c.filters);
      EXPECT_EQ(d.defaultSuffix(), c.suffix);
      // An empty entry skips the check, so it does not claim that the dialog proposes nothing.
      if (!c.proposed.isEmpty()) {
        EXPECT_EQ(QFileInfo(d.selectedFiles().value(0)).fileName(), c.proposed);
      }
      EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
      EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
      EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
      return false;  // cancelled
    });
    // Without this a save that never reached its dialog would pass, because the checks above sit
    // inside the hook.
    EXPECT_TRUE(asked);
  }
  // Holds only while this test writes nothing itself; a call to savedCsv() here would leave
  // saved.csv in the folder.
  EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a cancelled save writes nothing";
}

TEST_F(Host, OpeningDuringWorkAsksAndAbandonsIt) {
  writeFile(path("t.csv"), readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv")));
  form->BtnOnLine->click();
  platform.processPending();
  ASSERT_TRUE(form->session().online.OnlineActive);
  int asked = 0;
  // The count goes up on each question and only the second is agreed to: the first open is
  // declined at 1, the next accepted at 2.
  window.files().confirm = [&](const QString&) { return ++asked == 2; };
  EXPECT_FALSE(openFile(window.files(), path("t.csv")));
  EXPECT_TRUE(form->session().online.OnlineActive) << "refused: online work goes on";
  // Cleared after the declined open, so that the last packet received below belongs to the
  // accepted one.
  instrument.clearReceived();
  EXPECT_TRUE(openFile(window.files(), path("t.csv")));
  EXPECT_FALSE(form->session().online.OnlineActive);
  EXPECT_EQ(asked, 2);
  // As the online button switches it off: the stop command went out.
  ASSERT_FALSE(instrument.received().empty());
  const auto& stop = instrument.received().back();
  // The packet has one leading byte, then the command as 32 bits at bytes 1 to 4 and its argument
  // at bytes 5 to 8.
  EXPECT_EQ(ilink::readU32(stop.data() + 1), ilink::CmdOnline);
  EXPECT_EQ(ilink::readU32(stop.data() + 5), ilink::OnlineArgStop);
}

TEST_F(Host, AFileIsReadOffTheGuiThreadAndShownWhenRead) {
  download();
  const QByteArray before = savedCsv();
  const QByteArray gb = readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv"));
  const qsizetype rowFrom = gb.indexOf("\r\n") + 2;
  // The first data row with its line end: from rowFrom to the next break, plus 2 for the break.
  // Repeated 100,000 times under the one header, it makes a file whose read takes long enough to
  // look at the window meanwhile.
  const QByteArray row = gb.mid(rowFrom, gb.indexOf("\r\n", rowFrom) + 2 - rowFrom);
  writeFile(path("big.csv"), gb.left(rowFrom) + row.repeated(100000));

  // openFile() is not used here, since it returns only when the read is over and the checks below
  // need the time in between.
  QSignalSpy opened(&window.files(), &app::DataFiles::opened);
  ASSERT_TRUE(window.files().open(path("big.csv")));
  // open() came back at once: the table is as it was until the read is done.
  EXPECT_TRUE(window.files().reading());
  EXPECT_EQ(savedCsv(), before);
  // findChildren searches all levels, and the form lies inside the window, so a dialog under the
  // form would count twice. A sum of 1 means one dialog, belonging to the window and not to the
  // form.
  EXPECT_EQ(form->findChildren<QProgressDialog*>().size() + window.findChildren<QProgressDialog*>().size(), 1u);
  const int lines = form->RichEdit1->blockCount();
  EXPECT_FALSE(window.files().open(path("big.csv"))) << "one file at a time";
  EXPECT_GT(form->RichEdit1->blockCount(), lines) << "a message says why";
  ASSERT_TRUE(opened.wait(60000));
  EXPECT_TRUE(opened.first().first().toBool());
  EXPECT_FALSE(window.files().reading());
  EXPECT_EQ(form->table().recordCount(), 100000u);
  EXPECT_EQ(form->findChildren<QProgressDialog*>().size() + window.findChildren<QProgressDialog*>().size(), 0u);

  // Cancelled: the table stays.
  download();
  const QByteArray records = savedCsv();
  // Emptied so that first() below is the cancelled read and not the successful one before it.
  opened.clear();
  ASSERT_TRUE(window.files().open(path("big.csv")));
  auto dialogs = window.findChildren<QProgressDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  dialogs.first()->cancel();
  ASSERT_TRUE(opened.wait(60000));
  // A cancelled read still ends with the signal, carrying false, so whoever waits for the end of a
  // read need not treat cancelling separately.
  EXPECT_FALSE(opened.first().first().toBool());
  EXPECT_EQ(savedCsv(), records);
}

// Agreed to, the open ends the download for good: the reports still on their
// way are dropped, no block is asked for again, and the button is back.
TEST_F(Host, OpeningDuringADownloadEndsItAndFreesTheButton) {
  writeFile(path("image.bin"), readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/fixture_memory.bin")));
  // A slow wire: nothing arrives by itself while the file is read.
  platform.setReportDelay(3600 * 1000);
  form->BtnTrans->click();
  // Reports now move only when asked for, which stops the transfer at a known point in the middle
  // of a block.
  platform.deliverReports(1 + 8);  // the count and half of the first block
  ASSERT_EQ(form->session().link.LinkState, ilink::StateReceiving);
  QString question;
  window.files().confirm = [&](const QString& q) {
    question = q;
    return true;
  };
  ASSERT_TRUE(openFile(window.files(), path("image.bin")));
  EXPECT_TRUE(question.contains(QStringLiteral("正在传输数据"))) << question.toStdString();
  const QByteArray opened = savedCsv();
  int refills = 0;
  // Connected after the open has filled the table, so the count holds only refills that come
  // later.
  QObject::connect(&form->table(), &QAbstractItemModel::modelReset, [&] { ++refills; });
  instrument.clearReceived();
  // As many rounds as download() allows for a whole transfer, to give leftover reports and timers
  // their chance to do harm.
  for (int i = 0; i < 50; ++i) platform.processPending();
  EXPECT_EQ(refills, 0) << "no later report reaches the table";
  EXPECT_EQ(savedCsv(), opened);
  EXPECT_TRUE(instrument.received().empty()) << "no block asked for after the open";
  EXPECT_EQ(form->session().link.LinkState, ilink::StateIdle);
  EXPECT_TRUE(form->BtnTrans->isEnabled());
  EXPECT_TRUE(window.actionOpen->isEnabled());
}

// What the menu's save dialogs propose; the one for UTF-8 waits for a table.
// Help > 保存诊断报告…: the report shown read-only, then saved as shown
// through the program's save dialog; a save that fails says so in the dialog.
TEST_F(Host, TheDiagnosticReportIsShownReadOnlyAndSavedAsShown) {
  // The report ends in a character outside ASCII, so the comparison with the saved bytes also
  // covers the encoding.
  const QString report = QStringLiteral("Phylomet diagnostic report\n\n== HID devices ==\n0483:3c21 ✓\n");
  window.diagnosticReport = [&] { return report; };
  ASSERT_TRUE(window.menuHelp->actions().contains(window.actionDiagnose));
  EXPECT_EQ(window.actionDiagnose->text(), "保存诊断报告…");
  window.actionDiagnose->trigger();
  app::DiagnosticDialog* d = window.diagnosticDialog();
  ASSERT_TRUE(d && d->isVisible());
  EXPECT_EQ(d->windowTitle(), "诊断报告 - Phylomet");
  EXPECT_TRUE(d->text->isReadOnly());
  EXPECT_EQ(d->text->toPlainText(), report);
  EXPECT_EQ(d->buttonSave->text(), "保存…");
  EXPECT_EQ(d->buttonClose->text(), "关闭");

  QString target = path("diagnose.txt");
  // The hook holds target by reference: giving target a new value further down sends the next save
  // elsewhere without a new hook.
  window.runFileDialog = [&](QFileDialog& f) {
    EXPECT_EQ(f.windowTitle(), "保存诊断报告");
    EXPECT_EQ(f.nameFilters(), QStringList{"文本文件 (*.txt)"});
    EXPECT_EQ(f.defaultSuffix(), "txt");
    const QString proposed = QFileInfo(f.selectedFiles().value(0)).fileName();
    // Only the shape of the name is checked, eight digits, a dash and four digits, since the
    // digits themselves change with the clock.
    EXPECT_TRUE(QRegularExpression("^phylomet-diagnose-\\d{8}-\\d{4}\\.txt$").match(proposed).hasMatch())
        << proposed.toStdString();
    return testing_support::acceptSaveDialog(f, target, QMessageBox::Yes).accepted;
  };
  window.actionDiagnose->trigger();  // a fresh dialog
  // Fetched again because the earlier pointer belongs to the dialog this one replaced.
  d = window.diagnosticDialog();
  d->buttonSave->click();
  EXPECT_EQ(readAll(target), report.toUtf8());
  EXPECT_TRUE(d->status->text().contains(QDir::toNativeSeparators(target))) << d->status->text().toStdString();
  EXPECT_TRUE(window.statusLine->text().contains(QFileInfo(target).fileName()));
  EXPECT_TRUE(d->isVisible()) << "saving leaves the report open";

  // The folder in this path does not exist, so the write fails after the dialog was accepted; the
  // reason must show in the dialog and no file may appear.
  target = path("missing/diagnose.txt");
  d->buttonSave->click();
  EXPECT_TRUE(d->status->text().startsWith("诊断报告未保存：")) << d->status->text().toStdString();
  EXPECT_FALSE(QFile::exists(target));

  d->buttonClose->click();
  EXPECT_FALSE(d->isVisible());
}

TEST_F(Host, TheMenuDialogsProposeTheirNames) {
  EXPECT_FALSE(window.actionExportUtf8->isEnabled()) << "an empty table has nothing to export";
  download();
  EXPECT_TRUE(window.actionExportUtf8->isEnabled());
  const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  QString proposed;
  QString target;
  // Stands in for the user: it notes the proposed name first, because selectFile() then replaces
  // it with the test's own target.
  window.runFileDialog = [&](QFileDialog& d) {
    proposed = QFileInfo(d.selectedFiles().value(0)).fileName();
    d.selectFile(target);
    return true;
  };
  // The letter in the name follows the checked mode, O for open and C for closed. The raw bytes
  // serve both modes, so their name has no letter even with the closed-path table checked.
  const struct {
    const char* name;
    bool closed;  // the closed-path table checked
    QAction* action;
    QString proposed;
    const char* chosen;
  } cases[] = {
      {"UTF-8, open path", false, window.actionExportUtf8, "GH_O_" + day + "_UTF8.csv", "open.csv"},
      {"UTF-8, closed path", true, window.actionExportUtf8, "GH_C_" + day + "_UTF8.csv", "closed.csv"},
      {"Excel workbook", false, window.actionExportWorkbook, "GH_O_" + day + ".xlsx", "book.xlsx"},
      {"raw bytes", true, window.actionSaveRaw, "GH_" + day + ".bin", "memory.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (c.closed ? form->RdBtnClose : form->RdBtnOpen)->click();
    target = path(c.chosen);
    QSignalSpy workbook(&window, &app::MainWindow::workbookSaved);
    c.action->trigger();
    // Only the workbook is written in the background. The other files must exist as soon as
    // trigger() returns.
    if (c.action == window.actionExportWorkbook) {
      ASSERT_TRUE(workbook.wait(60000)) << "written on its own thread";
    }
    EXPECT_EQ(proposed.toStdString(), c.proposed.toStdString());
    EXPECT_TRUE(QFile::exists(target)) << "saved where the user chose";
  }
}

// The sheet names of a workbook, read back with python3 and openpyxl; empty without them.
QStringList sheetNames(const QString& book) {
  if (QStringLiteral(PHYLOMET_PYTHON3).isEmpty()) return {};
  QProcess p;
  p.start(QStringLiteral(PHYLOMET_PYTHON3),
          {QStringLiteral("-c"),
           QStringLiteral("import sys, openpyxl\n"
                          "print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))"),
           book});
  // A python3 without openpyxl ends with a non-zero code and so gives the same empty list as
  // having no python3 at all.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  // The names come joined by a bar and followed by a line end: "Open path|Session log" becomes a
  // list of two.
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
}

// The workbook holds what the window holds: the table, the light-response
// window's fits once it is open, the session log once it has frames; it is
// written off the GUI thread, and the status line says where it went, or why not.
TEST_F(Host, TheWorkbookHoldsTheTableTheFitsAndTheSessionLog) {
  window.menuFile->popup(QPoint(0, 0));  // the menu looks at the log as it opens
  window.menuFile->hide();
  EXPECT_FALSE(window.actionExportWorkbook->isEnabled()) << "nothing to export";
  online::LiveFrame frame;
  frame.session = 1;
  frame.clock = QDateTime(QDate(2026, 12, 15), QTime(14, 32, 5));
  // The frame goes straight into the log, so the menu has to be opened once more before its action
  // can reflect it.
  form->session().sessionLog.add(frame);
  window.menuFile->popup(QPoint(0, 0));
  window.menuFile->hide();
  EXPECT_TRUE(window.actionExportWorkbook->isEnabled()) << "a session log with a frame";

  // The cases build on each other and must keep this order: the log is there from the start, the
  // second adds the table, the third the fits, so the sheets grow from one to three.
  const struct {
    const char* what;
    std::function<void()> before;
    const char* file;
    QStringList sheets;  // empty: not saved
  } cases[] = {
      {"the log alone", [] {}, "log.xlsx", {"Session log"}},
      {"the table and the log", [&] { download(); }, "table.xlsx", {"Open path", "Session log"}},
      {"with the light-response fits",
       [&] { window.actionLightResponse->trigger(); },
       "fits.xlsx",
       {"Open path", "Fits", "Session log"}},
      {"into a folder that is not there", [] {}, "no such folder/book.xlsx", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const QString target = path(c.file);
    QSignalSpy saved(&window, &app::MainWindow::workbookSaved);
    // True means only that the writing has begun. Even the missing folder in the last case gets
    // past this point and is reported through the signal.
    ASSERT_TRUE(window.saveWorkbook(target));
    EXPECT_FALSE(window.actionExportWorkbook->isEnabled()) << "one workbook at a time";
    ASSERT_TRUE(saved.wait(60000));
    EXPECT_TRUE(window.actionExportWorkbook->isEnabled());
    const QString said = window.statusLine->text();
    if (c.sheets.isEmpty()) {
      EXPECT_FALSE(saved.first().first().toBool());
      EXPECT_TRUE(said.startsWith(QStringLiteral("Excel工作簿未保存："))) << said.toStdString();
      EXPECT_FALSE(QFile::exists(target));
      continue;
    }
    ASSERT_TRUE(saved.first().first().toBool()) << said.toStdString();
    EXPECT_EQ(said, QStringLiteral("已保存：") + QDir::toNativeSeparators(target));
    const QStringList sheets = sheetNames(target);
    // Skipping ends the whole test, not just this case. The checks on the signal and the status
    // line above have run by then for the first workbook.
    if (sheets.isEmpty()) GTEST_SKIP() << "python3 with openpyxl is needed to read the workbook back";
    EXPECT_EQ(sheets, c.sheets);
  }
}

// A memory image opened turns to the table page, whichever page was showing.
TEST_F(Host, AnOpenedImageTurnsToTheTablePage) {
  writeFile(path("memory.bin"), sim::sampleMemory());
  // Starts from the other page, so that the switch to the table page must come from the open.
  form->PageControl1->setCurrentWidget(form->TabSheet2);
  ASSERT_TRUE(openFile(window.files(), path("memory.bin")));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_TRUE(form->TabSheet1->isEnabled());
}

// A file dropped on the window comes as a file:// URL and opens as its path.
TEST_F(Host, ADroppedFileOpens) {
  // The space in the name is written as %20 in a URL, so the file is found only if the URL is
  // turned back into a local path.
  writeFile(path("dropped image.bin"), sim::sampleMemory());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path("dropped image.bin"))});
  const QPoint at = window.rect().center();
  // The events are built and sent by hand, without a real drag. They only point to the mime data,
  // which therefore has to outlive both.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // In place before the drop is sent, because the drop itself starts the read.
  QSignalSpy opened(&window.files(), &app::DataFiles::opened);
  QCoreApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(opened.wait(60000));
  EXPECT_TRUE(opened.first().first().toBool());
  EXPECT_TRUE(form->table().filled());
  EXPECT_TRUE(lastMessage().contains(QStringLiteral("dropped image.bin"))) << lastMessage().toStdString();
}

// There is nothing to assert: the test passes if destroying the window with both chart windows
// open does not crash. The platform and the instrument are declared first and so outlive it.
TEST(HostEnd, TheWindowGoesWithItsChartWindowsOpen) {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  platform.plugInstrument(&instrument);
  auto window = std::make_unique<app::MainWindow>(new TForm1(platform));
  window->show();
  platform.processPending();
  window->actionLightResponse->trigger();
  window->actionLiveCharts->trigger();
  // The chart windows let go of the form's session and table before the form goes.
  window.reset();
}

TEST(HostStart, AFileNamedOnTheCommandLineOpensAfterTheFirstDeviceChange) {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  auto* form = new TForm1(platform);
  app::MainWindow window(form);
  form->session().exitAction = [] {};
  QTemporaryDir dir;
  writeFile(dir.filePath("memory.bin"), sim::sampleMemory());
  platform.plugInstrument(&instrument);
  // Only notes the file. The open waits for the first device change, which comes when the window
  // is shown and the pending events run, so this call has to come before show().
  window.openAfterStart(dir.filePath("memory.bin"));
  QSignalSpy opened(&window.files(), &app::DataFiles::opened);
  window.show();
  platform.processPending();
  ASSERT_TRUE(opened.wait(60000));
  const QStringList lines = form->RichEdit1->toPlainText().split('\n');
  // Exactly two lines in this order: the instrument's arrival, then the file. A file opened too
  // early would swap them, and one opened twice would add a third.
  ASSERT_EQ(lines.size(), 2) << form->RichEdit1->toPlainText().toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("检测到光合仪插入"));
  EXPECT_TRUE(lines[1].contains("memory.bin"));
  EXPECT_TRUE(form->table().filled());
}

}  // namespace
