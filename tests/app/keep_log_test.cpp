// An unsaved session log is never dropped without a question: every exit
// path and a new online session ask first; Save writes it, Discard lets it
// go, Cancel leaves everything as it was. Nothing unsaved, nothing asked.
#include "support/save_dialog.h"
#include "support/test_files.h"

#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/log_keeping.h"
#include "app/main_window.h"
#include "link/protocol.h"
#include "session/frame_csv.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Answer = app::LogKeeping::Answer;
using LogDrop = TForm1::LogDrop;
using testing_support::readAll;

const QDateTime kStart(QDate(2026, 12, 15), QTime(14, 32, 5));

struct KeepLog : ::testing::Test {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  double clock = 1000;
  TForm1* form = new TForm1(platform);
  app::MainWindow window{form};
  QTemporaryDir dir;
  int exits = 0;
  std::vector<LogDrop> asked;
  Answer answer = Answer::Cancel;
  // Where the save dialog saves; empty: it is cancelled.
  QString saveTo;
  QString proposed;  // the name the save dialog proposed

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    session().exitAction = [this] { ++exits; };
    session().online.wallClock = [](double s) { return kStart.addMSecs(qint64(s * 1000)); };
    platform.plugInstrument(&instrument);
    window.show();
    platform.processPending();
    ASSERT_TRUE(session().link.DeviceConnected);
    window.logKeeping().ask = [this](LogDrop when) {
      asked.push_back(when);
      return answer;
    };
    window.runFileDialog = [this](QFileDialog& d) {
      proposed = QFileInfo(d.selectedFiles().value(0)).fileName();
      return !saveTo.isEmpty() && testing_support::acceptSaveDialog(d, saveTo, QMessageBox::Yes).accepted;
    };
  }
  session::Session& session() { return form->session(); }
  const online::SessionLog& log() { return session().sessionLog; }
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
  // Polls for seconds more of the instrument's run.
  void run(double seconds) {
    for (const double end = clock + seconds; clock + 0.5 <= end;) {
      clock += 0.5;
      form->Timer1Timer();
      platform.processPending();
    }
  }
  // Online work switched on for a few seconds of frames.
  void online() {
    form->BtnOnLine->click();
    platform.processPending();
    ASSERT_TRUE(session().online.OnlineActive);
    run(3);
    ASSERT_TRUE(log().unsaved());
  }
  void offline() {
    form->BtnOnLine->click();
    platform.processPending();
    ASSERT_FALSE(session().online.OnlineActive);
  }
  // The log as the save writes it: its head and one row per frame.
  void expectSavedLog(const QString& file, size_t frames) {
    const QByteArray bytes = readAll(file);
    EXPECT_TRUE(bytes.startsWith(session::frameCsvHead()));
    EXPECT_EQ(size_t(bytes.count("\r\n")), frames + 1);
  }
};

// Each way out of the program, with each answer.
TEST_F(KeepLog, EveryExitAsksAndEachAnswerDoesWhatItSays) {
  const struct Way {
    const char* name;
    std::function<void(KeepLog&)> exit;
  } ways[] = {
      {"BtnExit", [](KeepLog& t) { t.form->BtnExit->click(); }},
      {"退出", [](KeepLog& t) { t.window.actionExit->trigger(); }},
      {"close", [](KeepLog& t) { t.window.close(); }},
  };
  const struct Case {
    Answer answer;
    bool dialogSaves;  // the save dialog is accepted
    bool exits;
    bool fileWritten;
  } cases[] = {
      {Answer::Save, true, true, true},
      {Answer::Save, false, false, false},  // the save dialog cancelled: the program goes on
      {Answer::Discard, false, true, false},
      {Answer::Cancel, false, false, false},
  };
  int n = 0;
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + " answer " + std::to_string(int(c.answer)) + " dialog " +
                   std::to_string(c.dialogSaves));
      // A session of its own, still running (an exit here only counts).
      if (session().online.OnlineActive) offline();
      answer = Answer::Discard;
      online();
      asked.clear();
      exits = 0;
      answer = c.answer;
      const QString file = dir.filePath(QStringLiteral("log%1.csv").arg(++n));
      saveTo = c.dialogSaves ? file : QString();
      instrument.clearReceived();
      const size_t frames = log().frames().size();
      way.exit(*this);
      EXPECT_EQ(asked, std::vector<LogDrop>{LogDrop::Exit});
      EXPECT_EQ(exits, c.exits ? 1 : 0);
      EXPECT_EQ(QFileInfo::exists(file), c.fileWritten);
      if (c.fileWritten) expectSavedLog(file, frames);
      EXPECT_EQ(log().unsaved(), !c.fileWritten);
      if (!c.exits) {
        // Kept running, nothing changed: no stop command, online work on, the window there.
        EXPECT_TRUE(instrument.received().empty());
        EXPECT_TRUE(session().online.OnlineActive);
        EXPECT_TRUE(window.isVisible());
      }
      if (!window.isVisible()) window.show();
    }
  }
  EXPECT_EQ(proposed, QStringLiteral("online-2026-12-15-1432.csv"));
}

// Saved, nothing is asked until a new frame comes; a save that fails keeps
// the program running and says why.
TEST_F(KeepLog, OnlyUnsavedFramesAreAskedAbout) {
  form->BtnExit->click();
  window.close();
  EXPECT_TRUE(asked.empty()) << "no online work, no question";
  EXPECT_EQ(exits, 2);
  window.show();

  online();
  answer = Answer::Save;
  saveTo = path("no-such-folder/log.csv");
  form->BtnExit->click();
  EXPECT_EQ(exits, 2) << "a failed save does not exit";
  EXPECT_TRUE(window.statusLine->text().startsWith(QStringLiteral("联机记录未保存: log.csv")))
      << window.statusLine->text().toStdString();
  EXPECT_TRUE(log().unsaved());

  saveTo = path("log.csv");
  form->BtnExit->click();
  EXPECT_EQ(exits, 3);
  EXPECT_EQ(window.statusLine->text(), QStringLiteral("联机记录已保存: log.csv"));
  asked.clear();
  form->BtnExit->click();
  offline();
  form->BtnOnLine->click();
  platform.processPending();
  EXPECT_TRUE(asked.empty()) << "saved: nothing to ask";
  EXPECT_EQ(exits, 4);

  // The new session's first frame is not saved: asked again.
  ASSERT_TRUE(log().unsaved());
  answer = Answer::Cancel;
  form->BtnExit->click();
  EXPECT_EQ(asked, std::vector<LogDrop>{LogDrop::Exit});
  EXPECT_EQ(exits, 4);

  // Saved while online, one more frame: asked again.
  answer = Answer::Save;
  form->BtnExit->click();
  ASSERT_FALSE(log().unsaved());
  asked.clear();
  run(0.5);
  answer = Answer::Cancel;
  form->BtnExit->click();
  EXPECT_EQ(asked, std::vector<LogDrop>{LogDrop::Exit});
}

// Switching online work on again would clear the last session's log.
TEST_F(KeepLog, ANewSessionAsksFirstAndCancelDoesNothingAtAll) {
  const struct Case {
    Answer answer;
    bool dialogSaves;
    bool starts;
  } cases[] = {
      {Answer::Cancel, false, false},
      {Answer::Save, false, false},
      {Answer::Save, true, true},
      {Answer::Discard, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.answer)) + " dialog " + std::to_string(c.dialogSaves));
    answer = Answer::Discard;  // the case before may have kept its log
    online();
    asked.clear();
    offline();
    EXPECT_TRUE(asked.empty()) << "switching off drops nothing";
    answer = c.answer;
    const QString file = dir.filePath(QStringLiteral("s%1.csv").arg(++n));
    saveTo = c.dialogSaves ? file : QString();
    const size_t frames = log().frames().size();
    const QString caption = form->BtnOnLine->text(), hint = form->BtnOnLine->toolTip();
    const QString messages = form->RichEdit1->toPlainText();
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    instrument.clearReceived();

    form->BtnOnLine->click();
    platform.processPending();
    EXPECT_EQ(asked, std::vector<LogDrop>{LogDrop::NewSession});
    EXPECT_EQ(session().online.OnlineActive, c.starts);
    EXPECT_EQ(QFileInfo::exists(file), c.dialogSaves);
    if (c.dialogSaves) expectSavedLog(file, frames);
    if (c.starts) {
      // The new session's first frame has cleared the log.
      EXPECT_EQ(log().frames().size(), 1u);
      offline();
    } else {
      // Nothing at all: no command, the button, the page and the messages as they were.
      EXPECT_TRUE(instrument.received().empty());
      EXPECT_EQ(form->BtnOnLine->text(), caption);
      EXPECT_EQ(form->BtnOnLine->toolTip(), hint);
      EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
      EXPECT_EQ(form->RichEdit1->toPlainText(), messages);
      EXPECT_EQ(log().frames().size(), frames);
      EXPECT_TRUE(log().unsaved());
    }
  }
}

// Opening a file ends online work after its own question, but the log stays
// until the next session: nothing to ask then, and the next switch-on asks.
TEST_F(KeepLog, OpeningAFileKeepsTheLogForTheNextQuestion) {
  testing_support::writeFile(path("t.csv"), readAll(QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv")));
  online();
  const size_t frames = log().frames().size();
  window.files().confirm = [](const QString&) { return true; };
  QSignalSpy opened(&window.files(), &app::DataFiles::opened);
  ASSERT_TRUE(window.files().open(path("t.csv")));
  ASSERT_TRUE(opened.wait(60000));
  EXPECT_TRUE(opened.first().first().toBool());
  EXPECT_FALSE(session().online.OnlineActive);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(log().frames().size(), frames);
  EXPECT_TRUE(log().unsaved());

  answer = Answer::Cancel;
  form->BtnOnLine->click();
  EXPECT_EQ(asked, std::vector<LogDrop>{LogDrop::NewSession});
  EXPECT_FALSE(session().online.OnlineActive);
}

// TForm1 on its own: its close asks through the same hook, and a refusal
// leaves the window open.
TEST(KeepLogForm, TheFormsOwnCloseAsksToo) {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  platform.plugInstrument(&instrument);
  TForm1 form(platform);
  int exits = 0, asked = 0;
  form.session().exitAction = [&] { ++exits; };
  form.show();
  platform.processPending();
  form.BtnOnLine->click();
  platform.processPending();
  ASSERT_TRUE(form.session().sessionLog.unsaved());
  bool letGo = false;
  form.confirmDropLog = [&](LogDrop when) {
    EXPECT_EQ(when, LogDrop::Exit);
    ++asked;
    return letGo;
  };
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(exits, 0);
  letGo = true;
  EXPECT_TRUE(form.close());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(asked, 2);
}

}  // namespace
