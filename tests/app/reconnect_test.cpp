// 仪器 → 重新连接 (F5) against the simulated instrument: what a device change
// does, so the other kind of work is available again without unplugging, and
// nothing written to the instrument; a running download is given up only at
// the user's word. The disabled work buttons' tips say why they are disabled.
#include "support/host_program.h"

#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/main_window.h"
#include "app/work_buttons.h"
#include "link/protocol.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

struct Program : testing_support::HostProgram {
  int asked = 0;
  bool answer = false;

  Program() {
    window.files().confirm = [this](const QString&) {
      ++asked;
      return answer;
    };
  }
  void onlineOn() {
    form->BtnOnLine->click();
    platform.processPending();
    ASSERT_TRUE(form->session().online.OnlineActive);
  }
  void onlineOnAndOff() {
    onlineOn();
    form->BtnOnLine->click();
    platform.processPending();
    ASSERT_FALSE(form->session().online.OnlineActive);
  }
  // The download asked for the count and took a few packets, no more.
  void downloadHalfway() {
    form->BtnTrans->click();
    platform.deliverReports(4);
    ASSERT_EQ(form->session().link.LinkState, ilink::StateReceiving);
  }
  void reconnect() {
    window.actionReconnect->trigger();
    platform.processPending();
  }
};

TEST(Reconnect, SitsInTheInstrumentMenuBetweenFileAndAnalysisOnF5) {
  Program p;
  const QList<QAction*> menus = p.window.menuBar()->actions();
  const qsizetype at = menus.indexOf(p.window.menuInstrument->menuAction());
  ASSERT_GT(at, 0);
  EXPECT_EQ(menus[at - 1], p.window.menuFile->menuAction());
  EXPECT_EQ(menus[at + 1], p.window.menuAnalysis->menuAction());
  EXPECT_EQ(p.window.menuInstrument->actions().first(), p.window.actionReconnect);
  EXPECT_EQ(p.window.actionReconnect->shortcut(), QKeySequence(Qt::Key_F5));
}

// After either kind of work, the other is available again; nothing reaches
// the instrument but what the work itself sends afterwards.
TEST(Reconnect, AfterWorkEnablesTheOtherWorkAndWritesNothing) {
  struct Case {
    const char* name;
    void (Program::*work)();
    QPushButton* TForm1::*other;
    uint32_t otherCommand;  // what a click on the other button writes first
  };
  const Case cases[] = {
      {"download, then online work", &Program::download, &TForm1::BtnOnLine, ilink::CmdOnline},
      {"online work, then a download", &Program::onlineOnAndOff, &TForm1::BtnTrans, ilink::CmdQueryCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    (p.*c.work)();
    QPushButton* other = p.form->*c.other;
    ASSERT_FALSE(other->isEnabled()) << "the work disabled the other button";
    p.instrument.clearReceived();
    p.reconnect();
    EXPECT_TRUE(p.instrument.received().empty()) << "a reconnect writes nothing to the instrument";
    EXPECT_TRUE(p.form->BtnTrans->isEnabled());
    EXPECT_TRUE(p.form->BtnOnLine->isEnabled());
    EXPECT_EQ(p.platform.checkedOutPath(), p.path);
    EXPECT_EQ(p.asked, 0) << "no question when nothing runs";
    other->click();
    ASSERT_FALSE(p.instrument.received().empty());
    EXPECT_EQ(ilink::readU32(&p.instrument.received().front()[1]), c.otherCommand);
  }
}

// While work runs, the reconnect is the device change it would be: online
// work goes on through it; a download is given up only when the user says so.
TEST(Reconnect, DuringWorkFollowsTheDeviceChangeAndAsksBeforeEndingADownload) {
  {
    SCOPED_TRACE("online work goes on");
    Program p;
    p.onlineOn();
    p.instrument.clearReceived();
    p.reconnect();
    EXPECT_TRUE(p.instrument.received().empty());
    EXPECT_EQ(p.asked, 0);
    EXPECT_TRUE(p.form->session().online.OnlineActive);
    EXPECT_EQ(p.form->session().link.LinkState, ilink::StateOnline);
    p.form->Timer1Timer();  // the next poll goes to the instrument checked out again
    ASSERT_EQ(p.instrument.received().size(), 1u);
    EXPECT_EQ(ilink::readU32(&p.instrument.received()[0][5]), ilink::OnlineArgPoll);
  }
  {
    SCOPED_TRACE("the download kept");
    Program p;
    p.downloadHalfway();
    p.answer = false;
    p.reconnect();
    EXPECT_EQ(p.asked, 1);
    EXPECT_FALSE(p.form->BtnOnLine->isEnabled()) << "nothing happened";
    for (int i = 0; i < 50 && p.form->session().link.LinkState != ilink::StateIdle; ++i) p.platform.processPending();
    EXPECT_TRUE(p.form->table().filled()) << "the download went on to its end";
    Program whole;
    whole.download();
    EXPECT_EQ(p.form->table().recordCount(), whole.form->table().recordCount());
  }
  {
    SCOPED_TRACE("the download given up");
    Program p;
    p.downloadHalfway();
    p.answer = true;
    p.instrument.clearReceived();
    p.reconnect();
    EXPECT_EQ(p.asked, 1);
    EXPECT_EQ(p.form->session().link.LinkState, ilink::StateIdle);
    EXPECT_FALSE(p.form->session().downloadRunning());
    EXPECT_TRUE(p.form->BtnTrans->isEnabled());
    EXPECT_TRUE(p.form->BtnOnLine->isEnabled());
    EXPECT_TRUE(p.instrument.received().empty());
  }
}

// The instrument leaving in the middle of a download is said in the status
// line; a device change that keeps it (a keyboard) says nothing and the
// download runs on.
TEST(DownloadCut, TheInstrumentLeavingADownloadIsSaidAndTheTableStays) {
  for (const bool instrumentLeaves : {false, true}) {
    SCOPED_TRACE(instrumentLeaves ? "unplugged" : "a keyboard came");
    Program p;
    p.download();
    const int rows = p.form->table().recordCount();
    ASSERT_GT(rows, 0);
    p.window.statusLine->clear();
    // The keyboard's download runs on to its end, whose library line would
    // hide a wrong notice: count the notices as well.
    int cuts = 0;
    p.form->session().downloadCut = [&cuts, say = p.form->session().downloadCut] {
      ++cuts;
      say();
    };
    p.downloadHalfway();
    if (instrumentLeaves) {
      p.platform.unplug(p.path);
      p.platform.processPending();
    } else {
      // A keyboard's device change, raised before the waiting reports are delivered.
      p.platform.plugKeyboard();
      p.platform.deviceChangeNow();
    }
    EXPECT_EQ(cuts, instrumentLeaves ? 1 : 0);
    if (instrumentLeaves) {
      EXPECT_TRUE(p.window.statusLine->text().startsWith(QStringLiteral("数据传输中断")))
          << p.window.statusLine->text().toStdString();
    }
    EXPECT_EQ(p.form->table().recordCount(), rows);
  }
}

// The tip of a disabled work button: its hint as TForm1 set it, then why.
TEST(WorkButtonTips, SayWhyTheButtonIsDisabledFromTheSessionsState) {
  const QString noInstrument = QStringLiteral("未找到光合仪：请连接仪器。");
  const QString downloading = QStringLiteral("正在传输数据：请等待传输完成。");
  struct Case {
    const char* name;
    std::function<void(Program&)> reach;
    QString trans, online;  // the reason of each button; empty: enabled
  };
  const Case cases[] = {
      {"no instrument, a keyboard",
       [](Program& p) {
         p.platform.plugKeyboard();
         p.platform.unplug(p.path);
         p.platform.processPending();
       },
       noInstrument, noInstrument},
      {"a download running", [](Program& p) { p.downloadHalfway(); }, downloading, downloading},
      {"after a download",
       [](Program& p) { p.download(); },
       {},
       QStringLiteral("数据传输后联机工作不可用：按 F5 重新连接。")},
      // The count of none leaves the link waiting, with nothing due.
      {"after a download of no records",
       [](Program& p) {
         p.instrument.setMemory({});
         p.form->BtnTrans->click();
         p.platform.processPending();
         ASSERT_EQ(p.form->session().download.StoredRecordCount, 0);
       },
       {},
       QStringLiteral("数据传输后联机工作不可用：按 F5 重新连接。")},
      {"online work running",
       [](Program& p) { p.onlineOn(); },
       QStringLiteral("联机工作时不能传输数据：先断开联机。"),
       {}},
      {"after online work",
       [](Program& p) { p.onlineOnAndOff(); },
       QStringLiteral("联机工作后数据传输不可用：按 F5 重新连接。"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    c.reach(p);
    const struct {
      app::WorkButton which;
      QPushButton* button;
      QString why;
    } buttons[] = {{app::WorkButton::Trans, p.form->BtnTrans, c.trans},
                   {app::WorkButton::OnLine, p.form->BtnOnLine, c.online}};
    for (const auto& b : buttons) {
      const QString hint = b.button->toolTip();
      ASSERT_EQ(b.button->isEnabled(), b.why.isEmpty());
      const QString expected = b.why.isEmpty() ? hint : hint + QLatin1Char('\n') + b.why;
      EXPECT_EQ(p.window.workButtonTips().tip(b.which), expected);
      EXPECT_EQ(b.button->toolTip(), hint) << "the hint itself stays";
      // As the mouse resting on the button asks for it.
      QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), b.button->mapToGlobal(QPoint(5, 5)));
      QCoreApplication::sendEvent(b.button, &help);
      EXPECT_EQ(QToolTip::text(), expected);
      QToolTip::hideText();
    }
  }
}

}  // namespace
