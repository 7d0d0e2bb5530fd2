// What the window says of files and downloads: the title names what the
// table shows, the status line the file just saved or opened, the library's
// line joined after the opened file's.
#include "support/test_files.h"

#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/feedback.h"
#include "app/library_keeping.h"
#include "app/main_window.h"
#include "i18n/language.h"
#include "library/keeper.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/host_program.h"
#include "support/save_dialog.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives saving the way a user does, through the button or a menu action, with the file dialog
// answered by a hook. The button asks through the form's hook and the menu through the window's,
// so each helper must set the one its route uses.
struct Program : testing_support::HostProgram {
  using HostProgram::HostProgram;
  // BtnSave, its dialog answered with path.
  void saveTable(const QString& path) {
    // The path is captured by value because the hook stays in the form after this function has
    // returned. Yes is the answer to a question about replacing a file.
    form->runSaveDialog = [path](QFileDialog& d) {
      return testing_support::acceptSaveDialog(d, path, QMessageBox::Yes).accepted;
    };
    form->BtnSave->click();
  }
  void fileMenu(QAction* action, const QString& path) {
    window.runFileDialog = [path](QFileDialog& d) {
      return testing_support::acceptSaveDialog(d, path, QMessageBox::Yes).accepted;
    };
    action->trigger();
  }
  QString status() const { return window.statusLine->text(); }
  QString title() const { return window.windowTitle(); }
};

struct Feedback : ::testing::Test {
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
  // Paths are compared in the platform's own notation, as the status line shows them.
  static QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
};

TEST_F(Feedback, TitleAndStatusFollowTheDownloadTheOpenedFileAndEachSave) {
  Program p;
  EXPECT_EQ(p.title(), QStringLiteral("Phylomet"));
  EXPECT_EQ(p.status(), QString());
  p.download();
  EXPECT_EQ(p.title(), QStringLiteral("仪器 - Phylomet"));

  // Each save says where it went; the title stays with what is shown.
  struct Save {
    const char* name;
    std::function<void(Program&, const QString&)> save;
  };
  // The three saves take different routes and must all end in the same form of message. The files
  // they write are opened again further down, so this loop has to come first.
  const Save saves[] = {
      {"table.csv", [](Program& q, const QString& f) { q.saveTable(f); }},
      {"table_utf8.csv", [](Program& q, const QString& f) { q.fileMenu(q.window.actionExportUtf8, f); }},
      {"today.bin", [](Program& q, const QString& f) { q.fileMenu(q.window.actionSaveRaw, f); }},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.name);
    const QString file = path(s.name);
    s.save(p, file);
    // Checked before the message, so that the status line is only believed about a file that is
    // really there.
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(p.status(), QStringLiteral("已保存：") + shown(file));
    EXPECT_EQ(p.title(), QStringLiteral("仪器 - Phylomet"));
  }

  // Saved again over itself: replaced, and said again.
  p.window.statusLine->clear();
  p.saveTable(path("table.csv"));
  EXPECT_EQ(p.status(), QStringLiteral("已保存：") + shown(path("table.csv")));

  // Opening a file changes both the title and the status line, while a save changes the status
  // line alone.
  ASSERT_TRUE(p.open(path("today.bin")));
  EXPECT_EQ(p.title(), QStringLiteral("today.bin - Phylomet"));
  EXPECT_EQ(p.status(), QStringLiteral("已打开：") + shown(path("today.bin")));
  ASSERT_TRUE(p.open(path("table.csv")));
  EXPECT_EQ(p.title(), QStringLiteral("table.csv - Phylomet"));

  // The instrument's table again: the opened file's line goes with it.
  p.download();
  EXPECT_EQ(p.title(), QStringLiteral("仪器 - Phylomet"));
  EXPECT_EQ(p.status(), QString());
}

// A save that fails, or a dialog cancelled, claims nothing.
TEST_F(Feedback, ASaveThatWroteNothingSaysNothing) {
  Program p;
  p.download();
  // A regular file stands where the save expects a folder, so "plain/table.csv" cannot be created
  // and the write fails.
  testing_support::writeFile(path("plain"), "a file, not a folder");
  struct Case {
    const char* name;
    std::function<void(Program&)> save;
  };
  const Case cases[] = {
      {"BtnSave into a file as folder", [&](Program& q) { q.saveTable(path("plain/table.csv")); }},
      {"UTF-8 export into a file as folder",
       [&](Program& q) { q.fileMenu(q.window.actionExportUtf8, path("plain/table.csv")); }},
      {"BtnSave cancelled",
       [](Program& q) {
         // A hook that returns false stands for a cancelled dialog.
         q.form->runSaveDialog = [](QFileDialog&) { return false; };
         q.form->BtnSave->click();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker is put in before each case: finding it unchanged shows that the line was neither
    // rewritten nor cleared, which an empty line could not tell.
    p.window.statusLine->setText(QStringLiteral("before"));
    c.save(p);
    EXPECT_EQ(p.status(), QStringLiteral("before"));
  }
}

TEST_F(Feedback, TheLibrarysLineJoinsTheOpenedFilesLine) {
  Program p(path("library.sqlite"));
  p.download();
  // Saved directly, without a dialog, so that the file holds the same records as the download.
  ASSERT_TRUE(p.window.files().saveRaw(path("today.bin")));
  library::Keeper* k = p.window.keeping().keeper();
  ASSERT_NE(k, nullptr);
  // The keeper works in the background, so the loop below waits until nothing is pending. The
  // download's records must be stored before the file is opened, or they could count as new.
  QSignalSpy spy(k, &library::Keeper::kept);
  while (k->pending() > 0) ASSERT_TRUE(spy.wait(60000));
  ASSERT_TRUE(p.open(path("today.bin")));
  while (k->pending() > 0) ASSERT_TRUE(spy.wait(60000));
  // All the file's records are already in the library: with 5 records in the instrument the line
  // says 0 new and 5 present.
  const QString n = QString::number(p.instrument.recordCount());
  EXPECT_EQ(p.status(),
            QStringLiteral("已打开：%1；已存入数据库：新记录 0 条，已有 %2 条").arg(shown(path("today.bin")), n));
}

TEST_F(Feedback, EnglishWords) {
  // This switches the language for the whole process, so the test has to put Chinese back at its
  // end for the tests that follow.
  ASSERT_TRUE(i18n::useLanguage(i18n::Language::English));
  EXPECT_EQ(app::Feedback::textSaved(QStringLiteral("/d/a.csv")), QStringLiteral("Saved: ") + shown("/d/a.csv"));
  EXPECT_EQ(app::Feedback::textOpened(QStringLiteral("/d/a.bin")), QStringLiteral("Opened: ") + shown("/d/a.bin"));
  {
    // The inner block destroys the program while English is still in effect, before the language
    // changes back.
    Program p;
    p.download();
    EXPECT_EQ(p.title(), QStringLiteral("instrument - Phylomet"));
  }
  i18n::useLanguage(i18n::Language::Chinese);
}

}  // namespace
