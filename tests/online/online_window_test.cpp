// Online work in the real window against the simulated instrument. With
// PHYLOMET_SCREENSHOTS=<dir> the online page is saved at four moments of a
// run (run it under Xvfb with QT_QPA_PLATFORM=xcb so the fonts render).
#include "app/Unit1.h"
#include "sim/online_script.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using common::Ctl;
using sim::OnlineScript;

namespace {

// Drives the real main form against the simulated instrument and checks what its widgets show.
// SetUp plugs the instrument in, shows the form and waits for the connection. The tests then click
// the online button and move the run forward with runUntil, which calls Timer1Timer directly and
// so does not wait for real time. Each answer repaints the page, and the helpers read visibility,
// colour and text back from the widgets.
struct OnlineWindow : ::testing::Test {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  // The run begins at the click, while this is still 0, so clock time and run time agree and the
  // script's instants can be passed to runUntil as they are.
  double clock = 0;
  // Declared last so that it is destroyed first, while the platform it was built on still exists.
  std::unique_ptr<TForm1> form;

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    platform.plugInstrument(&instrument);
    form = std::make_unique<TForm1>(platform);
    form->session().exitAction = [] {};
    form->show();
    platform.processPending();
    ASSERT_TRUE(form->session().link.DeviceConnected);
  }

  // Asks about visibility relative to the form, so a control inside a hidden group box counts as
  // not shown even if it was never hidden itself.
  bool shown(Ctl c) const { return form->control(c)->isVisibleTo(form.get()); }
  // rgb() fills the top byte with the alpha value 0xFF. The mask removes it, so 0xFF00FF00 becomes
  // 0x00FF00 and only red, green and blue are compared.
  QRgb background(Ctl c) const { return form->control(c)->palette().color(QPalette::Window).rgb() & 0xFFFFFF; }
  QString text(Ctl c) const {
    QWidget* w = form->control(c);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
  }
  // Ticks Timer1 every 500 ms of the instrument's clock up to t.
  void runUntil(double t) {
    // Tests the next step before taking it, so the clock never passes t: from 0 to 12 it makes 24
    // polls, the last at 12 s. An instant already behind the clock makes none.
    while (clock + 0.5 <= t) {
      clock += 0.5;
      form->Timer1Timer();
      platform.processPending();
    }
  }
};

TEST_F(OnlineWindow, ButtonStartsTheTimerAndThePage) {
  form->BtnOnLine->click();
  // The checks before processPending concern what the click does by itself, with no answer from
  // the instrument yet shown.
  EXPECT_EQ(form->Timer1->interval(), 500);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_FALSE(form->TabSheet1->isEnabled());
  EXPECT_TRUE(form->TabSheet2->isEnabled());
  EXPECT_FALSE(form->BtnTrans->isEnabled());
  EXPECT_EQ(form->BtnOnLine->text(), QStringLiteral("断开联机"));
  EXPECT_EQ(form->BtnOnLine->toolTip(), QStringLiteral("停止显示测量过程"));
  platform.processPending();
  EXPECT_EQ(form->RichEdit1->toPlainText(),
            QStringLiteral("预热的目的是等待仪器各部件达到稳定的工作状态。\n计时[S]:0"));
  EXPECT_EQ(background(Ctl::LabelA), common::clLime);
  EXPECT_EQ(background(Ctl::LabelB), common::clGray);

  form->BtnOnLine->click();
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->BtnOnLine->toolTip(), QStringLiteral("计算机实时显示仪器测量过程"));
}

// A whole open-path measurement as the page shows it, saved as pictures on request.
TEST_F(OnlineWindow, PageFollowsARun) {
  const QString dir = qEnvironmentVariable("PHYLOMET_SCREENSHOTS");
  auto save = [&](const char* name) {
    // Without the variable nothing is written, and the rest of the test runs the same.
    if (dir.isEmpty()) return;
    const QString file = QDir(dir).filePath(QString::fromLatin1(name));
    EXPECT_TRUE(form->grab().save(file)) << file.toStdString();
  };
  form->BtnOnLine->click();
  platform.processPending();

  runUntil(12);
  EXPECT_EQ(background(Ctl::LabelA), common::clLime);
  EXPECT_FALSE(shown(Ctl::GroupBox2));
  save("online-warmup.png");

  runUntil(OnlineScript::kCalibrationRead + 14);
  EXPECT_EQ(background(Ctl::LabelB), common::clLime);
  EXPECT_TRUE(form->RichEdit1->toPlainText().startsWith(QStringLiteral("CO2-->")));
  save("online-calibration.png");

  runUntil(OnlineScript::kOpenGas + 10);
  EXPECT_EQ(background(Ctl::LabelC), common::clLime);
  EXPECT_EQ(text(Ctl::LabelC), QStringLiteral("光合测量(开路)"));
  for (Ctl c : {Ctl::GroupBox2, Ctl::GroupBox3, Ctl::GroupBox4, Ctl::EditD7}) EXPECT_TRUE(shown(c));
  // The results group stays hidden during the gas stage and is expected only once the results
  // stage begins.
  EXPECT_FALSE(shown(Ctl::GroupBox5));
  EXPECT_EQ(text(Ctl::EditD1), QStringLiteral("LEAF0001"));
  EXPECT_EQ(text(Ctl::GroupBox3), QStringLiteral("参考气"));
  EXPECT_EQ(text(Ctl::LabelD6), QStringLiteral("℃"));
  save("online-gas.png");

  runUntil(OnlineScript::kOpenResults + 3);
  for (Ctl c : {Ctl::GroupBox2, Ctl::GroupBox3, Ctl::GroupBox4, Ctl::GroupBox5, Ctl::EditGs, Ctl::EditCi})
    EXPECT_TRUE(shown(c));
  EXPECT_FALSE(text(Ctl::EditPn).isEmpty());
  save("online-results.png");

  runUntil(OnlineScript::kClosedResults + 1);
  EXPECT_EQ(text(Ctl::LabelC), QStringLiteral("光合测量(闭路)"));
  EXPECT_TRUE(shown(Ctl::EditPn));
  // A closed-path result has Pn and Tr but no Gs, so the edit that the open-path result showed
  // must have been hidden again.
  EXPECT_FALSE(shown(Ctl::EditGs));
  EXPECT_EQ(text(Ctl::EditD1), QStringLiteral("玉米0001"));
}

}  // namespace
