/*
 * Builds the main window around the form and joins menus, dialogs, settings and secondary windows
 * to it. Menu actions end in DataFiles, in an export or in a window made on first use, and
 * failures come back as text in the shared status line. Workbook and package exports copy their
 * data on the GUI thread, write on a worker thread and report through a queued call. The order of
 * construction matters, since helpers are given references to the status line and to one another;
 * the destructor joins the threads and takes back the settings hooks before it deletes the
 * helpers.
 */
#include "app/main_window.h"

#include "app/Unit1.h"
#include "app/analysis_window.h"
#include "app/data_files.h"
#include "app/diagnostic_dialog.h"
#include "app/feedback.h"
#include "app/guide_window.h"
#include "app/left_out_store.h"
#include "app/library_keeping.h"
#include "app/library_window.h"
#include "app/live_chart_window.h"
#include "app/log_keeping.h"
#include "app/package_dialog.h"
#include "app/package_export.h"
#include "app/failure_words.h"
#include "app/window_memory.h"
#include "app/work_buttons.h"
#include "app/table_copy.h"
#include "i18n/language.h"
#include "link/hidapi/diagnostic_report.h"
#include "link/hidapi/hidapi_backend.h"
#include "workbook/workbook.h"
#include "download/csv_export.h"
#include "package/package.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace app {

namespace {
const QString kTitle = QStringLiteral("Phylomet");
// Built at each call: a constant would be translated before main has chosen the language.
QString openFilters() { return MainWindow::tr("光合数据 (*.bin *.csv);;原始数据 (*.bin);;CSV (*.csv);;所有文件 (*)"); }

// With RdBtnOpen checked and the suffix .xlsx the name is GH_O_, today as eight digits, then
// .xlsx; unchecked it begins with GH_C_.
QString proposedName(const TForm1& form, const QString& suffix) {
  const bool open = form.RdBtnOpen->isChecked();
  return (open ? QStringLiteral("GH_O_") : QStringLiteral("GH_C_")) +
         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + suffix;
}

// The light-response window's choices as the settings spell them.
AnalysisChoices analysisChoices(Settings& settings) {
  // Starts from the defaults of AnalysisChoices; a setting that is absent or cannot be parsed
  // leaves its default standing.
  AnalysisChoices c;
  const Settings::FitChoices kept = settings.fitChoices();
  // Two words in the model's place are not models: "all" gives compare without bestOnly, "best"
  // gives both. The single model then keeps its default.
  if (kept.model == QStringLiteral("all") || kept.model == QStringLiteral("best")) {
    c.compare = true;
    c.bestOnly = kept.model == QStringLiteral("best");
  } else if (kept.model) {
    c.model = analysis::parseModel(kept.model->toStdString()).value_or(c.model);
  }
  if (kept.grouping) c.grouping = analysis::parseGrouping(kept.grouping->toStdString()).value_or(c.grouping);
  c.intervals = kept.intervals.value_or(false);
  return c;
}

// The reverse of analysisChoices, and the spellings must stay in step: compare with bestOnly false
// is written as "all" and read back as the same pair. While comparing, the single model is not
// written.
void keepAnalysisChoices(Settings& settings, const AnalysisChoices& c) {
  const QString model = c.compare ? (c.bestOnly ? QStringLiteral("best") : QStringLiteral("all"))
                                  : QString::fromLatin1(analysis::modelName(c.model));
  settings.setFitChoices(
      model, c.grouping == analysis::Grouping::NameDay ? QStringLiteral("name-day") : QStringLiteral("name"),
      c.intervals);
}
}  // namespace

// Tries the installed share folder, then a doc folder beside the program, then the path fixed at
// build time; the first that exists wins. The canonical path resolves the ".." of the first
// candidate. Empty when none exists.
QString userGuidePath() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {dir + QStringLiteral("/../share/doc/phylomet/user-guide.html"), dir + QStringLiteral("/doc/user-guide.html"),
        QStringLiteral(PHYLOMET_BUILD_GUIDE)}) {
    if (QFileInfo::exists(candidate)) return QFileInfo(candidate).canonicalFilePath();
  }
  return {};
}

QString installedUdevRule() { return ilink::hidapi::installedUdevRule(); }

MainWindow::MainWindow(TForm1* form, const QString& libraryPath, Settings settings, QWidget* parent)
    : QMainWindow(parent), form_(form), files_(new DataFiles(*form, this)), settings_(std::move(settings)) {
  setWindowTitle(kTitle);
  // The window takes ownership of the form here, so the destructor does not delete it, but must
  // first remove what still reads it.
  setCentralWidget(form_);
  setAcceptDrops(true);
  // LogKeeping below gets a reference to this member, so a runner put in later serves its dialog
  // too; the library and report windows are given it anew when they are shown.
  runFileDialog = execDialog;
  runPackageDialog = [](PackageDialog& d) { return d.exec() == QDialog::Accepted; };
  openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  diagnosticReport = [] {
    // The devices as the real platform lists them, also while the window runs the simulated one.
    return ilink::hidapi::diagnosticReport(*ilink::hidapi::createHidapiBackend(), QStringLiteral(PHYLOMET_VERSION));
  };
  // Makes the actions that updateActions enables and disables, so it has to come before the first
  // call of that method.
  buildMenus();
  // Copy of a range of the results table: a helper on the grid's view, the
  // grid's keys and order as they were.
  installTableCopy(form_->StrGrid1);
  // The menu bar lies outside the client, as a main menu does: it never takes
  // the focus, so the keyboard order of the client holds.
  menuBar()->setFocusPolicy(Qt::NoFocus);
  // Below the client, as the menu bar is above it: the window grows by both.
  statusLine = new QLabel(this);
  statusLine->setAccessibleName(tr("状态"));
  // File names and failure reasons are shown here, and plain text keeps them from being read as
  // markup.
  statusLine->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(statusLine, 1);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->setFocusPolicy(Qt::NoFocus);
  statusBar()->setAccessibleName(tr("状态栏"));
  // These take the status line by reference, and feedback_ takes keeping_ as well, so none may
  // move above what it is given.
  keeping_ = new LibraryKeeping(libraryPath, *form_, *files_, *statusLine, this);
  logKeeping_ = new LogKeeping(*form_, *statusLine, runFileDialog, this);
  feedback_ = new Feedback(*form_, *files_, *keeping_, *statusLine, *this);
  tips_ = new WorkButtonTips(*form_, this);
  form_->session().downloadCut = [this] {
    statusLine->setText(tr("数据传输中断：光合仪已断开，表格没有改变。请重新连接光合仪后再传输。"));
  };
  // Needs files_ for its connection and statusLine for telling a settings problem, so it runs
  // after both are made.
  useSettings();
  leftOut_ = new LeftOutStore(libraryPath, this);
  connect(keeping_, &LibraryKeeping::stored, this, [this] {
    leftOut_->importLanded();
    // The library window is made on first use and may not exist yet when something is stored.
    if (libraryWindow_) libraryWindow_->refresh();
  });
  // The 703 pixels are the client's and the bars are added: with a menu bar of 22 and a status bar
  // of 20 the window asks for a height of 745.
  resize(1308, 703 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  connect(files_, &DataFiles::changed, this, &MainWindow::updateActions);
  updateActions();
}

// Runs while the form is still alive, since the form goes with the window's children afterwards. A
// result that a joined thread has queued for this window is dropped with it, so workbookWritten
// and packageWritten do not run any more.
MainWindow::~MainWindow() {
  // A workbook being written is finished first: its file is whole or not there.
  if (workbookThread_.joinable()) workbookThread_.join();
  if (packageThread_.joinable()) packageThread_.join();
  // These callbacks capture this window. The folder memory and the figure options keeper are set
  // through free functions, so they would stay behind and call into a destroyed object.
  form_->session().online.limitsChanged = nullptr;
  setFolderMemory({});
  setFigureOptionsKeeper(nullptr);
  // The windows that read the form's table and session go before the form.
  delete libraryWindow_;
  // Goes before keeping_, to which it was given a reference. Deleting a window that was not opened
  // is harmless, as its pointer is null.
  delete feedback_;
  delete tips_;
  delete keeping_;
  delete logKeeping_;
  delete liveCharts_;
  delete lightResponse_;
}

// Texts are translated once, as each action is made, so the language must be chosen before the
// window is built.
void MainWindow::buildMenus() {
  menuFile = menuBar()->addMenu(tr("文件(&F)"));
  menuFile->setAccessibleName(tr("文件"));
  actionOpen = menuFile->addAction(tr("打开数据…"), this, &MainWindow::openData);
  actionOpen->setShortcut(QKeySequence::Open);
  menuRecent = new RecentFilesMenu(
      settings_, [this](const QString& path) { files_->open(path); }, this);
  menuFile->addMenu(menuRecent);
  actionExportUtf8 = menuFile->addAction(tr("导出CSV (UTF-8)…"), this, &MainWindow::exportUtf8);
  actionExportWorkbook = menuFile->addAction(tr("导出Excel工作簿…"), this, &MainWindow::exportWorkbook);
  actionExportPackage = menuFile->addAction(tr("导出数据包…"), this, &MainWindow::exportPackage);
  // The session log fills during online work without a word to the window: looked at when the menu opens.
  connect(menuFile, &QMenu::aboutToShow, this, &MainWindow::updateActions);
  actionSaveRaw = menuFile->addAction(tr("保存原始数据…"), this, &MainWindow::saveRaw);
  menuFile->addSeparator();
  actionLibrary = menuFile->addAction(tr("测量数据库…"), this, &MainWindow::showLibrary);
  actionLibrary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  menuFile->addSeparator();
  // Leaves through the form's own exit handler, so the menu and the form's button take the same
  // path.
  actionExit = menuFile->addAction(tr("退出"), this, [this] { form_->BtnExitClick(); });
  actionExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  menuInstrument = menuBar()->addMenu(tr("仪器(&I)"));
  menuInstrument->setAccessibleName(tr("仪器"));
  actionReconnect = menuInstrument->addAction(tr("重新连接"), this, &MainWindow::reconnect);
  actionReconnect->setShortcut(QKeySequence(Qt::Key_F5));

  menuAnalysis = menuBar()->addMenu(tr("分析(&A)"));
  menuAnalysis->setAccessibleName(tr("分析"));
  actionLightResponse = menuAnalysis->addAction(tr("光响应曲线…"), this, &MainWindow::showLightResponse);
  actionLightResponse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  actionLiveCharts = menuAnalysis->addAction(tr("实时曲线…"), this, &MainWindow::showLiveCharts);
  actionLiveCharts->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

  menuHelp = menuBar()->addMenu(tr("帮助(&H)"));
  menuHelp->setAccessibleName(tr("帮助"));
  actionGuide = menuHelp->addAction(tr("用户指南"), this, &MainWindow::showGuide);
  actionGuide->setShortcut(QKeySequence::HelpContents);
  actionDiagnose = menuHelp->addAction(tr("保存诊断报告…"), this, &MainWindow::showDiagnosticReport);
  actionAbout = menuHelp->addAction(tr("关于 Phylomet"), this, &MainWindow::showAbout);
}

void MainWindow::updateActions() {
  actionSaveRaw->setEnabled(files_->hasRaw());
  actionExportUtf8->setEnabled(form_->table().filled());
  // A workbook can hold the log alone, a package needs records: with an empty table and 40 logged
  // frames the workbook can be exported and the package cannot. Either export stays disabled while
  // its own thread is writing.
  actionExportWorkbook->setEnabled(!workbookRunning_ &&
                                   (form_->table().filled() || !form_->session().sessionLog.frames().empty()));
  actionExportPackage->setEnabled(!packageRunning_ && form_->table().recordCount() > 0);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;  // a restore from minimised shows the window again
  shown_ = true;
  if (const QScreen* s = screen()) {
    // The frame geometry includes the title bar, and move sets the frame's corner, so the whole
    // window is centred. A frame of 1308 by 780 on a free area of 1920 by 1040 starting at 0, 0
    // goes to 306, 130.
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  bool CanClose = true;
  // The form may clear CanClose through the reference. The event is then ignored, the window stays
  // open and FormClose is not reached.
  form_->FormCloseQuery(CanClose);
  if (!CanClose) {
    event->ignore();
    return;
  }
  form_->FormClose();
  QMainWindow::closeEvent(event);
}

void MainWindow::useSettings() {
  online::OnlineWork& work = form_->session().online;
  work.setStabilityLimits(settings_.stabilityLimits());
  // After the limits read: only the user's changes are written.
  work.limitsChanged = [this](const online::StabilityLimits& limits) {
    settings_.setStabilityLimits(limits);
    sayOfSettings();
  };
  // With unusable settings the limits hook above is already in place, but folders, figure options,
  // recent files and window places are not kept, and the exit action stays as it was.
  if (!settings_.usable()) {
    sayOfSettings();
    return;
  }
  setFolderMemory({[this](const QString& kind) { return settings_.folder(kind); },
                   [this](const QString& kind, const QString& folder) {
                     settings_.setFolder(kind, folder);
                     sayOfSettings();
                   }});
  // Applied before the keeper is installed, so taking over the kept options cannot write them
  // back.
  if (const auto figure = settings_.figureOptions()) keepFigureOptions(*figure);
  setFigureOptionsKeeper([this](const FigureOptions& o) {
    settings_.setFigureOptions(o);
    sayOfSettings();
  });
  connect(files_, &DataFiles::fileShown, this, [this](const QString& path) {
    settings_.addRecentFile(path);
    sayOfSettings();
  });
  // The program ends at once (std::_Exit): the windows' places are kept first.
  session::Session& s = form_->session();
  // The earlier action is moved into the new one before the assignment replaces it, so it still
  // runs, last. The list is read at the exit, which includes windows opened after this point.
  s.exitAction = [this, exit = std::move(s.exitAction)] {
    for (GeometryKeeper* g : geometries_) g->keep();
    exit();
  };
  sayOfSettings();
}

// Called once for a window, right after it is made; a call at each showing would pile up keepers
// for the same window. The keeper also joins the list that the exit action walks.
void MainWindow::keepGeometry(QWidget* window, const QString& name) {
  if (!settings_.usable()) return;
  geometries_ << new GeometryKeeper(*window, settings_, name);
  sayOfSettings();
}

void MainWindow::sayOfSettings() {
  // Once for each thing wrong, not again with every change written.
  const QString problem = settings_.problem();
  // Compared with the text last said: a problem that lasts through ten writes takes the status
  // line once and then leaves it to other messages.
  if (problem.isEmpty() || problem == settingsSaid_) return;
  settingsSaid_ = problem;
  statusLine->setText(problem);
}

// The file waits for the session's next device change instead of being opened at once. A second
// call before then replaces the path, so the later file is the one opened.
void MainWindow::openAfterStart(const QString& path) {
  pendingOpen_ = path;
  session::Session& s = form_->session();
  s.afterDeviceChange = [this] {
    form_->session().afterDeviceChange = nullptr;
    // After the device change's own lines, in its own turn of the event loop.
    QTimer::singleShot(0, this, [this] {
      // Takes the path and empties the member in one step, so a further timer would find nothing
      // to open.
      const QString path = std::exchange(pendingOpen_, QString());
      if (!path.isEmpty()) files_->open(path);
    });
  };
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Judged by the first item alone: a web link in first place is not accepted, even with a local
  // file behind it.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Checked again before first(), which needs a list that is not empty. Of three files dropped
  // together, the first is opened.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  files_->open(urls.first().toLocalFile());
}

void MainWindow::openData() {
  QFileDialog d(this, tr("打开数据"));
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(QFileDialog::ExistingFile);
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setNameFilter(openFilters());
  startInKeptFolder(d, QStringLiteral("open"));
  // An accepted dialog without a selection counts as cancelled, since first() below needs an
  // entry.
  if (!runFileDialog(d) || d.selectedFiles().isEmpty()) return;
  // Kept before the file is opened, so the folder is remembered even when the file turns out to be
  // unreadable.
  keepFolderOf(QStringLiteral("open"), d.selectedFiles().first());
  files_->open(d.selectedFiles().first());
}

void MainWindow::exportUtf8() {
  QFileDialog d(this);
  const QString path = saveFileName(d,
                                    {.title = tr("导出CSV (UTF-8)"),
                                     .filters = {QStringLiteral("CSV (*.csv)")},
                                     .suffix = QStringLiteral("csv"),
                                     .proposedName = proposedName(*form_, QStringLiteral("_UTF8.csv")),
                                     .kind = QStringLiteral("table_export")},
                                    runFileDialog);
  // An empty path is a cancelled dialog; the feedback follows only when exportUtf8 reports
  // success.
  if (!path.isEmpty() && files_->exportUtf8(path)) feedback_->saved(path);
}

void MainWindow::exportWorkbook() {
  QFileDialog d(this);
  const QString path = saveFileName(d,
                                    {.title = tr("导出Excel工作簿"),
                                     .filters = {tr("Excel 工作簿 (*.xlsx)")},
                                     .suffix = QStringLiteral("xlsx"),
                                     .proposedName = proposedName(*form_, QStringLiteral(".xlsx")),
                                     .kind = QStringLiteral("table_export")},
                                    runFileDialog);
  if (!path.isEmpty()) saveWorkbook(path);
}

// Must be called on the GUI thread, since it reads the form. True means the writing has begun, not
// that the file is saved; that comes later with workbookSaved. False means another workbook is
// still being written.
bool MainWindow::saveWorkbook(const QString& path) {
  if (workbookRunning_) return false;
  // Copies: the table may be refilled and the log grow while the thread writes.
  struct Copies {
    download::DataSet records;
    std::vector<analysis::CurveFit> fits;
    online::SessionLog log;
  };
  // Shared with the thread's lambda, which keeps the copies alive after this method has returned.
  auto copies = std::make_shared<Copies>();
  if (form_->table().filled()) copies->records = form_->table().dataSet();
  // The cast gives null when the light-response window has not been opened; the list of fits then
  // stays empty.
  if (auto* analysis = qobject_cast<AnalysisWindow*>(lightResponse_)) copies->fits = analysis->resultFits();
  copies->log = form_->session().sessionLog;
  // The earlier thread has already queued its result, as the flag is clear, so this wait is short.
  // It is still needed: assigning to a std::thread that is joinable ends the program.
  if (workbookThread_.joinable()) workbookThread_.join();
  workbookRunning_ = true;
  updateActions();
  workbookThread_ = std::thread([this, copies, path] {
    // Holds pointers into the copies, so it must not outlive them.
    const workbook::Contents contents{.records = &copies->records, .fits = &copies->fits, .log = &copies->log};
    const common::Failure r = workbook::saveWorkbook(contents, QFile::encodeName(path));
    // Queued to the window's thread, because widgets may be touched only there.
    QMetaObject::invokeMethod(
        this, [this, r, path] { workbookWritten(r, path); }, Qt::QueuedConnection);
  });
  return true;
}

// Runs on the GUI thread. The flag is cleared first, so the export is offered again after a
// failure as well as after a success. A Failure tests true on error, hence the negation in the
// signal.
void MainWindow::workbookWritten(const common::Failure& r, const QString& path) {
  workbookRunning_ = false;
  updateActions();
  if (r) statusLine->setText(tr("Excel工作簿未保存：") + saveFailureText(r));
  else feedback_->saved(path);
  Q_EMIT workbookSaved(!r);
}

void MainWindow::exportPackage() {
  if (packageRunning_ || form_->table().recordCount() == 0) return;
  // The opened file's name, when it makes a prefix; else the day's.
  QString prefix = QFileInfo(proposedName(*form_, QString())).completeBaseName();
  // Without a suffix proposedName gives GH_O_ or GH_C_ and the day. If isPlainName refuses that,
  // GH_ and the day take its place.
  if (!package::isPlainName(prefix))
    prefix = QStringLiteral("GH_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  PackageDialog choices(prefix, this);
  if (!runPackageDialog(choices)) return;
  QFileDialog d(this);
  const bool zip = choices.zip();
  const QString path = saveFileName(d,
                                    {.title = tr("导出数据包"),
                                     .filters = {zip ? tr("ZIP 压缩包 (*.zip)") : tr("数据包文件夹 (*)")},
                                     .suffix = zip ? QStringLiteral("zip") : QString(),
                                     .proposedName = choices.prefix() + (zip ? QStringLiteral(".zip") : QString()),
                                     .kind = QStringLiteral("data_package")},
                                    runFileDialog);
  if (path.isEmpty()) return;
  bool replace = false;
  // Only the folder form is looked at beforehand: NotFolder ends with a message, FullFolder asks,
  // and any other place goes on with replace left false.
  if (!zip) {
    const package::Place place = package::placeOf(QFile::encodeName(path));
    if (place == package::Place::NotFolder) {
      statusLine->setText(tr("数据包未保存：%1 不是文件夹").arg(QDir::toNativeSeparators(path)));
      return;
    }
    if (place == package::Place::FullFolder) {
      // A folder of files is replaced only on the user's word.
      if (QMessageBox::question(this, tr("导出数据包"),
                                tr("文件夹 %1 中已有文件。要用数据包替换它吗？").arg(QDir::toNativeSeparators(path))) !=
          QMessageBox::Yes)
        return;
      replace = true;
    }
  }
  savePackage(path, choices, replace);
}

// Starts the writing as saveWorkbook does, with a flag and thread of its own, so a workbook and a
// package may be written at the same time. The result comes with packageSaved.
bool MainWindow::savePackage(const QString& path, const PackageDialog& choices, bool replace) {
  if (packageRunning_) return false;
  // Copies: the table may be refilled while the thread writes.
  auto copies = std::make_shared<PackageCopies>();
  const download::ResultsTable& table = form_->table();
  // The raw bytes are copied in full, because the view does not own them. With raw data present,
  // the table's rows and CSV text stay empty in the copies.
  if (files_->hasRaw()) {
    const QByteArrayView raw = form_->session().download.rawBytes();
    copies->raw = QByteArray(raw.data(), raw.size());
  } else {
    copies->tableRows = table.dataSet();
    // The comma expression appends the piece and then yields true, the value the sink returns for
    // each piece.
    download::writeCsv(table, [&copies](const char* d, qsizetype n) { return copies->tableCsv.append(d, n), true; });
  }
  // Without a light-response window the fits, its records, the rows left out and the grouping stay
  // as PackageCopies starts them.
  if (auto* analysis = qobject_cast<AnalysisWindow*>(lightResponse_)) {
    copies->fits = analysis->resultFits();
    copies->analysisData = analysis->records();
    copies->leftOut = analysis->leftOutRows();
    copies->grouping = analysis->grouping();
  }
  // With no active device the serial and product stay as they were initialised.
  if (const ilink::HidDevice* device = form_->session().link.ActiveDevice) {
    copies->instrument.serial = device->Attributes().serial;
    copies->instrument.product = device->Attributes().product;
  }
  copies->limits = form_->session().online.stability().limits();
  // Worked out here on the GUI thread, so the log itself need not be copied for the writer.
  copies->stable = package::stableResults(form_->session().sessionLog.frames());
  // Read now, because the dialog is a local of exportPackage and may be gone while the thread
  // still writes.
  copies->prefix = choices.prefix();
  copies->utcOffset = choices.utcOffset();
  copies->methods = choices.methods();
  copies->zip = choices.zip();
  copies->replace = replace;
  // As in saveWorkbook, the finished thread must be joined before its object is assigned again.
  if (packageThread_.joinable()) packageThread_.join();
  packageRunning_ = true;
  updateActions();
  packageThread_ = std::thread([this, copies, path] {
    const common::Failure r = writeWindowPackage(*copies, QFile::encodeName(path));
    QMetaObject::invokeMethod(
        this, [this, r, path] { packageWritten(r, path); }, Qt::QueuedConnection);
  });
  return true;
}

void MainWindow::packageWritten(const common::Failure& r, const QString& path) {
  packageRunning_ = false;
  updateActions();
  if (r) statusLine->setText(tr("数据包未保存：") + saveFailureText(r));
  else feedback_->saved(path);
  Q_EMIT packageSaved(!r);
}

void MainWindow::saveRaw() {
  QFileDialog d(this);
  const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  const QString path = saveFileName(d,
                                    {.title = tr("保存原始数据"),
                                     .filters = {tr("原始数据 (*.bin)")},
                                     .suffix = QStringLiteral("bin"),
                                     .proposedName = QStringLiteral("GH_") + day + QStringLiteral(".bin"),
                                     .kind = QStringLiteral("raw")},
                                    runFileDialog);
  // Feedback follows only a file that was really written; a cancelled dialog passes silently.
  if (!path.isEmpty() && files_->saveRaw(path)) feedback_->saved(path);
}

// The qualification is needed: a plain reconnect would find this member, which takes no arguments,
// and not the free function.
void MainWindow::reconnect() { app::reconnect(form_->session(), files_->confirm); }

void MainWindow::showLibrary() {
  if (!libraryWindow_) {
    libraryWindow_ = new LibraryWindow(keeping_->path(), *form_, *files_, this);
    // The window has a parent, so without this flag it would be drawn inside the main window as a
    // child widget.
    libraryWindow_->setWindowFlag(Qt::Window);
    keepGeometry(libraryWindow_, QStringLiteral("library"));
  }
  libraryWindow_->runSaveDialog = runFileDialog;
  libraryWindow_->show();
  // Refreshed at every showing, since the window is kept between showings.
  libraryWindow_->refresh();
  libraryWindow_->raise();
  libraryWindow_->activateWindow();
}

void MainWindow::showLightResponse() {
  if (!lightResponse_) {
    // The kept choices are read only here, when the window is made; afterwards the window holds
    // them and reports changes.
    auto* w = new AnalysisWindow(form_->table(), this, leftOut_, analysisChoices(settings_));
    sayOfSettings();
    // Connected after the construction, so setting up the kept choices does not write them again.
    // The lambda uses w because choices() belongs to AnalysisWindow.
    connect(w, &AnalysisWindow::choicesChanged, this, [this, w] {
      keepAnalysisChoices(settings_, w->choices());
      sayOfSettings();
    });
    lightResponse_ = w;
    lightResponse_->setWindowFlag(Qt::Window);
    keepGeometry(lightResponse_, QStringLiteral("light_response"));
  }
  lightResponse_->show();
  lightResponse_->raise();
  lightResponse_->activateWindow();
}

void MainWindow::showLiveCharts() {
  if (!liveCharts_) {
    liveCharts_ = new LiveChartWindow(form_->session(), this);
    liveCharts_->setWindowFlag(Qt::Window);
    keepGeometry(liveCharts_, QStringLiteral("live_charts"));
  }
  liveCharts_->show();
  // Show alone does not bring forward a window that is already open behind others; raise and
  // activateWindow do.
  liveCharts_->raise();
  liveCharts_->activateWindow();
}

void MainWindow::showGuide() {
  if (!guideWindow_) {
    guideWindow_ = new GuideWindow(openUrl, this);
    guideWindow_->setWindowFlag(Qt::Window);
    // Loaded once, when the window is made; later openings show the same window again.
    guideWindow_->load(userGuidePath());
  }
  guideWindow_->show();
  guideWindow_->raise();
  guideWindow_->activateWindow();
}

void MainWindow::showDiagnosticReport() {
  // A fresh report each time: the devices and the log lines of this moment.
  delete diagnosticDialog_;
  diagnosticDialog_ = new DiagnosticDialog(diagnosticReport(), this);
  diagnosticDialog_->runSaveDialog = runFileDialog;
  connect(diagnosticDialog_, &DiagnosticDialog::saved, feedback_, &Feedback::saved);
  diagnosticDialog_->show();
  diagnosticDialog_->raise();
  diagnosticDialog_->activateWindow();
}

void MainWindow::showAbout() {
#ifdef _WIN32
  // Windows has the HID driver the instrument needs.
  const QString access = tr("光合仪使用 Windows 自带的 HID 驱动，无需安装驱动程序。");
#else
  const QString rule = installedUdevRule();
  // The path goes into rich text, so characters such as < and & are escaped first.
  const QString access = rule.isEmpty() ? tr("未找到 udev 规则 70-phylomet.rules：普通用户可能无法访问光合仪。")
                                        : tr("udev 规则已安装: %1").arg(rule.toHtmlEscaped());
#endif
  // Both values are given to one arg call, which fills the places in a single pass: a %1 inside
  // the rule's path would be left as it is and not replaced.
  const QString text = tr("<p><b>Phylomet %1</b></p><p>便携式光合仪的计算机程序。</p>"
                          "<p>许可证: GNU 通用公共许可证第 3 版或更新版本 (GPL-3.0-or-later)。"
                          "本程序不提供任何担保。</p><p>%2</p>")
                           .arg(QStringLiteral(PHYLOMET_VERSION), access);
  QMessageBox box(QMessageBox::Information, tr("关于 Phylomet"), text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::RichText);
  box.exec();
}

}  // namespace app
