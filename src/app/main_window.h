// The program's top-level window: the menu bar above TForm1 and the status
// line below it, TForm1 staying the 1308 x 703 client it always was. Title,
// icon, centring and the close path live here; the menus open the additions,
// each in a window of its own.
#pragma once

#include "app/save_dialog.h"
#include "app/settings.h"
#include "common/failure.h"

#include <QMainWindow>
#include <functional>
#include <thread>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class TForm1;

namespace app {

class DataFiles;
class DiagnosticDialog;
class Feedback;
class GuideWindow;
class LeftOutStore;
class LibraryKeeping;
class LibraryWindow;
class LogKeeping;
class GeometryKeeper;
class RecentFilesMenu;
class WorkButtonTips;
class PackageDialog;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // libraryPath: the measurement library everything seen is kept in; empty:
  // none (tests name their own). settings: what is remembered between runs;
  // none by default (main sets up the user's).
  explicit MainWindow(TForm1* form, const QString& libraryPath = {}, Settings settings = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  TForm1& form() const { return *form_; }
  DataFiles& files() const { return *files_; }
  LibraryKeeping& keeping() const { return *keeping_; }
  // The question before an unsaved session log goes.
  LogKeeping& logKeeping() const { return *logKeeping_; }
  Settings& settings() { return settings_; }
  // The 测量数据库 window, made at its first opening.
  LibraryWindow* libraryWindow() const { return libraryWindow_; }
  // The 用户指南 window, made at its first opening.
  GuideWindow* guideWindow() const { return guideWindow_; }
  // The 诊断报告 dialog, made afresh each time it is asked for.
  DiagnosticDialog* diagnosticDialog() const { return diagnosticDialog_; }
  // The tips of the disabled work buttons.
  WorkButtonTips& workButtonTips() const { return *tips_; }

  // The table's records, the light-response window's fits (when it is open
  // and has them) and the session log (when it has frames) as an Excel
  // workbook: copied now, written on a thread of its own (a full memory
  // takes a second or more); the status line then says where it went or why
  // it did not, and workbookSaved follows. False while another is written.
  bool saveWorkbook(const QString& path);
  bool savingWorkbook() const { return workbookRunning_; }

  // The records behind the table (both tables of the raw bytes when there
  // are any), the light-response window's fits and the session log's
  // verdicts as a data package in the reporting format, written to path (a
  // folder, or a zip) on a thread of its own; packageSaved follows. False
  // while another is written.
  bool savePackage(const QString& path, const PackageDialog& choices, bool replace);
  bool savingPackage() const { return packageRunning_; }
  // Runs the package dialog modally; true when the user accepted. Tests replace it.
  std::function<bool(PackageDialog& dialog)> runPackageDialog;

  // Opens a file named on the command line once the window has been shown
  // and the first device change has been handled.
  void openAfterStart(const QString& path);

  QAction* actionOpen = nullptr;
  QAction* actionExportUtf8 = nullptr;
  QAction* actionExportWorkbook = nullptr;
  QAction* actionExportPackage = nullptr;
  QAction* actionSaveRaw = nullptr;
  QAction* actionLibrary = nullptr;
  QAction* actionExit = nullptr;
  QAction* actionReconnect = nullptr;
  QAction* actionLightResponse = nullptr;
  QAction* actionLiveCharts = nullptr;
  QAction* actionGuide = nullptr;
  QAction* actionDiagnose = nullptr;
  QAction* actionAbout = nullptr;
  RecentFilesMenu* menuRecent = nullptr;
  QMenu* menuFile = nullptr;
  QMenu* menuInstrument = nullptr;
  QMenu* menuAnalysis = nullptr;
  QMenu* menuHelp = nullptr;
  // The status bar's line: what the library kept, or why it could not; the
  // session log saved; settings that could not be used.
  QLabel* statusLine = nullptr;

  // Runs a file dialog modally (opening and both saves); true when the user
  // accepted. Tests replace it.
  DialogRunner runFileDialog;
  // Opens the user guide (a URL) in the desktop's browser. Tests replace it.
  std::function<bool(const QUrl& url)> openUrl;
  // The diagnostic report's text: the real one by default; tests replace it.
  std::function<QString()> diagnosticReport;

 Q_SIGNALS:
  void workbookSaved(bool saved);
  void packageSaved(bool saved);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  void openData();
  void exportUtf8();
  void exportWorkbook();
  void workbookWritten(const common::Failure& r, const QString& path);
  void exportPackage();
  void packageWritten(const common::Failure& r, const QString& path);
  void saveRaw();
  void reconnect();
  void showLibrary();
  void showLightResponse();
  void showLiveCharts();
  void showGuide();
  void showAbout();
  void showDiagnosticReport();
  void updateActions();
  void useSettings();
  // Restores the window's place and size kept under name, and keeps them.
  void keepGeometry(QWidget* window, const QString& name);
  void sayOfSettings();

  TForm1* form_;
  DataFiles* files_;
  LibraryKeeping* keeping_ = nullptr;
  LogKeeping* logKeeping_ = nullptr;
  Settings settings_;
  QString settingsSaid_;  // the settings' problem last put in the status line
  LeftOutStore* leftOut_ = nullptr;
  LibraryWindow* libraryWindow_ = nullptr;
  GuideWindow* guideWindow_ = nullptr;
  DiagnosticDialog* diagnosticDialog_ = nullptr;
  Feedback* feedback_ = nullptr;
  WorkButtonTips* tips_ = nullptr;
  QWidget* liveCharts_ = nullptr;
  QWidget* lightResponse_ = nullptr;
  QList<GeometryKeeper*> geometries_;
  bool shown_ = false;
  QString pendingOpen_;
  std::thread workbookThread_;
  bool workbookRunning_ = false;
  std::thread packageThread_;
  bool packageRunning_ = false;
};

// Where the user guide is: the installed HTML, or the one built beside the program.
QString userGuidePath();
// The udev rule's state for the about box: the folder where it is found, or empty.
QString installedUdevRule();

}  // namespace app
