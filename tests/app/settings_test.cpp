// The settings kept between runs: the stability limits, the dialogs' folders,
// the recent files, the light-response choices, the figure size and the
// windows' places, written as they change and read back by the next window; a
// store that cannot be read, or values that make no sense, give the defaults
// and one line in the status bar.
#include "support/test_files.h"

#include "app/Unit1.h"
#include "app/analysis_window.h"
#include "app/data_files.h"
#include "app/figure_options_dialog.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/window_memory.h"
#include "sim/sim_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QAction>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testing_support::readAll;
using testing_support::writeFile;

const online::StabilityLimits kDefaults;

online::StabilityLimits someLimits() {
  online::StabilityLimits l;
  l.of = {{{2.5, 0.75}, {0.25, 1.5}, {3, 0}}};
  return l;
}

// One run of the program: the window with the store --settings= names.
struct ProgramRun {
  sim::SimPlatform platform;
  TForm1* form = new TForm1(platform);
  std::unique_ptr<app::MainWindow> window;

  explicit ProgramRun(const QString& settingsFile) {
    const app::Options o =
        app::parseOptions(QList<QByteArray>{"phylomet", "--settings=" + QFile::encodeName(settingsFile)});
    window = std::make_unique<app::MainWindow>(form, QString(), app::chosenSettings(o));
    form->session().exitAction = [] {};
  }
  online::OnlineWork& online() { return form->session().online; }
  // 分析 → 光响应曲线…, as the menu opens it.
  app::AnalysisWindow* lightResponse() {
    window->actionLightResponse->trigger();
    return window->findChild<app::AnalysisWindow*>();
  }
  bool open(const QString& path) {
    QSignalSpy spy(&window->files(), &app::DataFiles::opened);
    return window->files().open(path) && spy.wait(60000) && spy.first().first().toBool();
  }
  QStringList recentMenu() {
    window->menuRecent->refill();
    QStringList shown;
    for (QAction* a : window->menuRecent->actions())
      if (a->data().isValid()) shown << (a->isEnabled() ? QString() : QStringLiteral("grey: ")) + a->toolTip();
    return shown;
  }
  online::StabilityLimits limits() { return online().stability().limits(); }
  QString status() const { return window->statusLine->text(); }
};

TEST(Settings, TheLimitsSetInOneRunAreThoseOfTheNext) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("sub/phylomet.ini"));  // made at the first change
  {
    ProgramRun first(file);
    EXPECT_EQ(first.limits(), kDefaults) << "nothing kept yet";
    EXPECT_EQ(first.status(), QString());
    EXPECT_FALSE(QFile::exists(file)) << "nothing written before a change";
    first.online().setStabilityLimits(someLimits());  // as the stability window does
  }
  ASSERT_TRUE(QFile::exists(file));
  {
    ProgramRun second(file);
    EXPECT_EQ(second.limits(), someLimits());
    EXPECT_EQ(second.status(), QString());
    // The defaults again, kept as well.
    second.online().setStabilityLimits(kDefaults);
  }
  EXPECT_EQ(ProgramRun(file).limits(), kDefaults);
}

// Everything remembered is there again after a restart; the specified window
// starts as it always does whatever the settings hold.
TEST(Settings, WhatIsRememberedIsThereAfterARestart) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("phylomet.ini"));
  const QString data = dir.filePath(QStringLiteral("today.bin"));
  writeFile(data, readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/fixture_memory.bin")));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("exports"))));
  const app::FigureOptions figure{3.5, 2.5, true, 600, 7.5};
  const QRect place(140, 90, 900, 640);
  {
    ProgramRun first(file);
    // Opened through the dialog, then exported elsewhere: each kind of dialog
    // keeps the folder it was answered in.
    QString answer = data;
    first.window->runFileDialog = [&](QFileDialog& d) {
      d.selectFile(answer);
      return true;
    };
    QSignalSpy opened(&first.window->files(), &app::DataFiles::opened);
    first.window->actionOpen->trigger();
    ASSERT_TRUE(opened.wait(60000));
    answer = dir.filePath(QStringLiteral("exports/table.csv"));
    first.window->actionExportUtf8->trigger();
    app::AnalysisWindow* w = first.lightResponse();
    ASSERT_NE(w, nullptr);
    w->setModel(analysis::Model::Ye);
    w->setGrouping(analysis::Grouping::NameDay);
    w->setIntervals(true);
    w->show();
    w->setGeometry(place);
    w->hide();
    EXPECT_TRUE(app::askFigureOptions(nullptr, [&](app::FigureOptionsDialog& d) {
      d.setOptions(figure);
      return true;
    }));
  }
  app::keepFigureOptions({});  // the run's memory gone, as with a new process
  ProgramRun second(file);
  EXPECT_EQ(second.status(), QString());
  EXPECT_EQ(second.recentMenu(), QStringList{QDir::toNativeSeparators(QFileInfo(data).canonicalFilePath())});
  app::AnalysisWindow* w = second.lightResponse();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->choices(), (app::AnalysisChoices{analysis::Model::Ye, false, false, true, analysis::Grouping::NameDay}));
  w->show();
  EXPECT_EQ(w->geometry(), place);
  EXPECT_EQ(app::lastFigureOptions(), figure);
  QString startedIn;
  second.window->runFileDialog = [&](QFileDialog& d) {
    startedIn = d.directory().absolutePath();
    return false;
  };
  // Qt's dialog starts where the last one of the run was answered; these
  // start in their own folders.
  second.window->actionOpen->trigger();
  EXPECT_EQ(startedIn, QFileInfo(dir.path()).absoluteFilePath());
  second.window->actionExportUtf8->setEnabled(true);
  second.window->actionExportUtf8->trigger();
  EXPECT_EQ(startedIn, QFileInfo(dir.filePath(QStringLiteral("exports"))).absoluteFilePath());

  // The specified window is as a window without settings has it.
  sim::SimPlatform platform;
  auto* plain = new TForm1(platform);
  app::MainWindow plainWindow(plain);
  EXPECT_EQ(second.form->geometry(), plain->geometry());
  EXPECT_EQ(second.form->RdBtnOpen->isChecked(), plain->RdBtnOpen->isChecked());
  EXPECT_EQ(second.form->PageControl1->currentIndex(), plain->PageControl1->currentIndex());
}

// The ten files last opened, the latest first and each once; a file since
// gone stays, greyed with its path in the tip.
TEST(Settings, RecentFilesAreTheTenLastOpened) {
  QTemporaryDir dir;
  app::Settings settings = app::Settings::file(dir.filePath(QStringLiteral("s.ini")));
  QStringList made;
  for (int i = 0; i < 12; ++i) {
    made << dir.filePath(QStringLiteral("f%1.bin").arg(i));
    writeFile(made.last(), "x");
    settings.addRecentFile(made.last());
  }
  settings.addRecentFile(made[5]);  // again: to the front, not twice
  QStringList expected{made[5], made[11], made[10], made[9], made[8], made[7], made[6], made[4], made[3], made[2]};
  EXPECT_EQ(settings.recentFiles(), expected);
  ASSERT_TRUE(QFile::remove(made[11]));
  app::RecentFilesMenu menu(settings, [](const QString&) {});
  const QList<QAction*> actions = menu.actions();
  ASSERT_GE(actions.size(), 10);
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_EQ(actions[0]->toolTip(), QDir::toNativeSeparators(made[5]));
  EXPECT_FALSE(actions[1]->isEnabled()) << "gone";
  EXPECT_TRUE(actions[1]->toolTip().contains(QDir::toNativeSeparators(made[11])));
  EXPECT_EQ(settings.recentFiles().size(), 10) << "a gone file stays listed";
  actions.last()->trigger();  // 清除列表
  EXPECT_EQ(settings.recentFiles(), QStringList());
}

#ifndef _WIN32  // the user's store is the registry there, out of a test's reach
// A window made without a store (as every other test makes one) reads and
// writes nothing, not even the user's own settings.
TEST(Settings, WithoutAStoreNothingIsReadOrWritten) {
  QTemporaryDir config;
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  {
    // The user's settings hold limits of their own.
    QSettings user(app::Settings::userLocation(), QSettings::IniFormat);
    user.setValue(QStringLiteral("stability/sample_co2/sd"), 9.0);
  }
  const QByteArray held = readAll(app::Settings::userLocation());
  {
    sim::SimPlatform platform;
    auto* form = new TForm1(platform);
    app::MainWindow window(form);
    EXPECT_EQ(form->session().online.stability().limits(), kDefaults);
    form->session().online.setStabilityLimits(someLimits());
  }
  EXPECT_EQ(readAll(app::Settings::userLocation()), held);
  EXPECT_EQ(app::Settings::user().stabilityLimits().of[0].sd, 9.0) << "the user's store is where it is looked for";
  qputenv("XDG_CONFIG_HOME", before);
}
#endif

// A file that is no settings file, or cannot be read, is left as it is: the
// defaults for the run, nothing written, one line saying so.
TEST(Settings, AStoreThatCannotBeReadIsLeftAloneAndSaidOnce) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    const char* why;
  };
  const Case cases[] = {
      {"picture",
       [](const QString& p) {
         static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";
         writeFile(p, QByteArray(kPng, sizeof kPng - 1));
       },
       "不是设置文件"},
      {"json", [](const QString& p) { writeFile(p, "{\"stability\": {\"sd\": 1}}\n"); }, "不是设置文件"},
      {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, ""},
      {"huge", [](const QString& p) { writeFile(p, "[stability]\n" + QByteArray(2 << 20, ' ')); }, "文件过大"},
#ifndef _WIN32
      // Never waited on: the window would hang before it is shown.
      {"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
       "不是普通文件"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QLatin1String(c.name));
    c.make(file);
    const QByteArray before = QFileInfo(file).isFile() ? readAll(file) : QByteArray();
    ProgramRun run(file);
    EXPECT_EQ(run.limits(), kDefaults);
    EXPECT_TRUE(run.status().startsWith(QStringLiteral("设置未读入，本次使用默认设置，更改不保存: ")))
        << run.status().toStdString();
    EXPECT_TRUE(run.status().contains(QString::fromUtf8(c.why))) << run.status().toStdString();
    EXPECT_EQ(run.status().count(QLatin1Char('\n')), 0);
    EXPECT_EQ(run.form->RichEdit1->toPlainText(), QStringLiteral("RichEdit1")) << "TForm1's panel says nothing of it";
    run.window->statusLine->setText(QStringLiteral("已存入数据库"));  // the library said something since
    run.online().setStabilityLimits(someLimits());
    EXPECT_EQ(run.status(), QStringLiteral("已存入数据库")) << "said once, not again with each change";
    if (QFileInfo(file).isFile()) {
      EXPECT_EQ(readAll(file), before) << "left as it was";
    }
  }
}

// Each limit on its own: a value that is no number, or one no limit can be,
// gives that limit's default; the others are used.
TEST(Settings, EachValueThatMakesNoSenseGivesItsDefault) {
  QTemporaryDir dir;
  const char* const bad[] = {
      "abc", "-0.5", "nan", "inf", "1e9", "1001", "\"1, 2\"", "1, 2", "@Variant(\\0\\0\\0\\x7f)"};
  int n = 0;
  for (const char* value : bad) {
    SCOPED_TRACE(value);
    const QString file = dir.filePath(QStringLiteral("s%1.ini").arg(++n));
    writeFile(file, QByteArray("[stability]\n"
                               "sample_co2\\slope_per_minute=2.5\n"
                               "sample_co2\\sd=") +
                        value +
                        "\n"
                        "co2_difference\\slope_per_minute=0.25\n"
                        "co2_difference\\sd=1.5\n"
                        "sample_rh\\slope_per_minute=3\n"
                        "sample_rh\\sd=0\n");
    ProgramRun run(file);
    online::StabilityLimits expected = someLimits();
    expected.of[0].sd = kDefaults.of[0].sd;
    EXPECT_EQ(run.limits(), expected);
    EXPECT_TRUE(run.status().startsWith(QStringLiteral("设置中有无效的值，已改用默认值: stability/sample_co2/sd")))
        << run.status().toStdString();
    // The next change puts a good value in its place.
    run.online().setStabilityLimits(someLimits());
    EXPECT_EQ(ProgramRun(file).limits(), someLimits());
  }
  // The edges are limits.
  const QString file = dir.filePath(QStringLiteral("edges.ini"));
  writeFile(file, "[stability]\nsample_co2\\slope_per_minute=0\nsample_co2\\sd=1000\n");
  ProgramRun run(file);
  EXPECT_EQ(run.limits().of[0].slopePerMinute, 0);
  EXPECT_EQ(run.limits().of[0].sd, 1000);
  EXPECT_EQ(run.status(), QString());
}

// The other kept values on their own: one that makes no sense is the default,
// said with its key once the window reads it.
TEST(Settings, TheOtherValuesThatMakeNoSenseGiveTheirDefaults) {
  QTemporaryDir dir;
  struct Case {
    const char* lines;
    const char* key;  // said in the status line
  };
  const char* const figure = "[figure]\nwidth=100\nheight=80\nunit=mm\ndpi=300\nfont_pt=9\n";
  const Case cases[] = {
      {"[light_response]\nmodel=quadratic\ngrouping=name-day\n", "light_response/model"},
      {"[light_response]\nmodel=ye\ngrouping=3\n", "light_response/grouping"},
      {"[light_response]\nmodel=ye\nintervals=maybe\n", "light_response/intervals"},
      {"[figure]\nwidth=abc\nheight=80\nunit=mm\ndpi=300\nfont_pt=9\n", "figure/width"},
      {"[figure]\nwidth=100\nheight=80\nunit=mm\ndpi=5000\nfont_pt=9\n", "figure"},
      {"[figure]\nwidth=100\nheight=80\nunit=in\ndpi=300\nfont_pt=9\n", "figure"},  // 100 inches
      {"[figure]\nwidth=100\nheight=80\nunit=cm\ndpi=300\nfont_pt=9\n", "figure/unit"},
      {"[windows]\nlight_response\\geometry=somewhere\n", "windows/light_response/geometry"},
      {"[recent]\nfiles=@Variant(\\0\\0\\0\\x7f)\n", "recent/files"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const QString file = dir.filePath(QStringLiteral("s%1.ini").arg(++n));
    writeFile(file, c.lines);
    app::keepFigureOptions({});
    ProgramRun run(file);
    app::AnalysisWindow* w = run.lightResponse();
    ASSERT_NE(w, nullptr);
    const app::AnalysisChoices choices = w->choices();
    EXPECT_TRUE(run.status().startsWith(QStringLiteral("设置中有无效的值，已改用默认值: ") + QLatin1String(c.key)))
        << run.status().toStdString();
    EXPECT_EQ(app::lastFigureOptions(), app::FigureOptions{});
    EXPECT_EQ(w->size(), QSize(1280, 800)) << "the window's own size";
    // The values beside the wrong one are used.
    const QByteArray key(c.key);
    if (key.startsWith("light_response/") && key != "light_response/model") {
      EXPECT_EQ(choices.model, analysis::Model::Ye);
    }
    if (key == "light_response/model") {
      EXPECT_EQ(choices.grouping, analysis::Grouping::NameDay);
    }
    EXPECT_EQ(run.recentMenu(), QStringList());
  }
  // The good figure values are used.
  writeFile(dir.filePath(QStringLiteral("good.ini")), figure);
  ProgramRun run(dir.filePath(QStringLiteral("good.ini")));
  EXPECT_EQ(app::lastFigureOptions(), (app::FigureOptions{100, 80, false, 300, 9}));
}

// A change that cannot be written is said in the status line; the run goes on
// with the limit.
TEST(Settings, AChangeThatCannotBeWrittenIsSaid) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("plain")), "a file, not a folder");
  ProgramRun run(dir.filePath(QStringLiteral("plain/phylomet.ini")));
  EXPECT_EQ(run.status(), QString());
  run.online().setStabilityLimits(someLimits());
  EXPECT_EQ(run.limits(), someLimits());
  EXPECT_TRUE(run.status().startsWith(QStringLiteral("设置无法保存: "))) << run.status().toStdString();
}

}  // namespace
