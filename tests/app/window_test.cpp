// The main window: its state when first shown, its layout and resize anchors,
// its keyboard order and the in-process exit paths.
#include "app/Unit1.h"
#include "link/link.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

using common::Ctl;

namespace {

// Checks the window against fixed texts, sizes and places, with a simulated platform in place of
// real devices. A new form is built for each test, and its session's exitAction is replaced by a
// counter, so the exit paths can run without ending the test program. Device events wait in the
// platform until processPending() delivers them, which lets a test look at the window before and
// after. The instrument keeps the reports it receives, and stopCommands() picks the stop commands
// out of them.
struct Window : ::testing::Test {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  std::unique_ptr<TForm1> form;
  int exits = 0;

  // The exit test also calls this for each of its cases, and the first of them still finds the
  // form made for the test. Assigning a new form directly would build it while the old one was
  // alive, so the old one is destroyed first.
  void SetUp() override {
    form.reset();  // its session lets go of the platform's events
    exits = 0;
    form = std::make_unique<TForm1>(platform);
    form->session().exitAction = [this] { ++exits; };
  }
  void showWithInstrument() {
    platform.plugInstrument(&instrument);
    form->show();
    platform.processPending();
  }
  int stopCommands() const {
    int n = 0;
    // In a received report the command is the four bytes from offset 1 and its argument the four
    // from offset 5, so a report must have at least nine bytes.
    for (const auto& r : instrument.received())
      if (ilink::readU32(&r[1]) == ilink::CmdOnline && ilink::readU32(&r[5]) == ilink::OnlineArgStop) ++n;
    return n;
  }
};

TEST_F(Window, ControlsAsDesigned) {
  TForm1& f = *form;
  EXPECT_EQ(f.windowTitle(), "Phylomet");
  EXPECT_EQ(f.size(), QSize(1308, 703));
  const struct {
    QPushButton* button;
    const char* text;
    const char* hint;
  } buttons[] = {
      {f.BtnTrans, "数据传输", "把仪器内部存储的测量结果传输到计算机保存。"},
      {f.BtnOnLine, "联机工作", "计算机实时显示测量过程"},
      {f.BtnExit, "退出", "关闭程序"},
      {f.BtnSave, "保存表格", ""},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
    EXPECT_TRUE(b.button->isEnabled());
  }
  // pixelSize() is -1 for a font set in points, so this also requires the size to be given in
  // pixels.
  EXPECT_EQ(f.BtnTrans->font().pixelSize(), 16);
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
  EXPECT_EQ(f.PageControl1->tabText(0), "数据传输");
  EXPECT_EQ(f.PageControl1->tabText(1), "联机工作");
  EXPECT_EQ(f.RdBtnOpen->text(), "开路");
  EXPECT_EQ(f.RdBtnClose->text(), "闭路");
  EXPECT_FALSE(f.RdBtnOpen->isChecked());
  EXPECT_FALSE(f.RdBtnClose->isChecked());
  EXPECT_EQ(f.PBar1->minimum(), 0);
  EXPECT_EQ(f.PBar1->maximum(), 100);
  EXPECT_EQ(f.PBar1->value(), 0);
  // The panel starts with its own name as text; later tests take that text as the sign that no
  // message has been written.
  EXPECT_EQ(f.RichEdit1->toPlainText(), "RichEdit1");
  EXPECT_EQ(f.RichEdit1->font().pixelSize(), 16);
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_EQ(f.Timer1->interval(), 500);

  // The grid: 18 columns, a header row and one empty row.
  EXPECT_EQ(f.table().gridColumnCount(), 18);
  EXPECT_EQ(f.table().gridRowCount(), 2);
  EXPECT_EQ(f.StrGrid1->model()->columnCount(), 18);
  EXPECT_EQ(f.StrGrid1->columnWidth(0), 64);
  EXPECT_EQ(f.StrGrid1->columnWidth(1), 119);
  EXPECT_EQ(f.StrGrid1->columnWidth(17), 64);
  EXPECT_EQ(f.StrGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);

  // The online page: stage labels grey, panels hidden, placeholders in the rows.
  for (QLabel* l : {f.LabelA, f.LabelB, f.LabelC}) {
    EXPECT_EQ(l->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_TRUE(l->wordWrap());
  }
  EXPECT_EQ(f.LabelB->text(), "CO2分析器校准");
  // The form is not shown in this test, so isVisible() would be false for every control.
  // isHidden() tells the panels hidden on their own from those that will appear with the window.
  for (QGroupBox* g : {f.GroupBox2, f.GroupBox3, f.GroupBox4, f.GroupBox5}) EXPECT_TRUE(g->isHidden());
  EXPECT_FALSE(f.GroupBox1->isHidden());
  EXPECT_EQ(f.GroupBox3->title(), "参考值");
  EXPECT_EQ(f.GroupBox4->title(), "测量值");
  EXPECT_EQ(f.GroupBox5->title(), "计算结果");
  EXPECT_EQ(f.LabelP[1]->text(), "LabelP1");
  EXPECT_EQ(f.LabelD[7]->text(), "LabelD7");
  EXPECT_EQ(f.LabelP[7]->font().pixelSize(), 19);
  EXPECT_TRUE(f.LabelP[3]->alignment() & Qt::AlignRight);
  EXPECT_TRUE(f.EditD[1]->text().isEmpty());
}

TEST_F(Window, DesignGeometry) {
  const struct {
    Ctl ctl;
    // Relative to the control's own parent, as QWidget::geometry() gives it, so places of controls
    // with different parents cannot be compared directly.
    QRect rect;
  } cases[] = {
      {Ctl::BtnTrans, {1119, 64, 113, 41}},     {Ctl::BtnExit, {1119, 176, 113, 41}},
      {Ctl::PageControl1, {16, 16, 1025, 681}}, {Ctl::RichEdit1, {1048, 232, 249, 457}},
      {Ctl::BtnSave, {327, 16, 111, 41}},       {Ctl::StrGrid1, {8, 64, 999, 577}},
      {Ctl::PBar1, {721, 32, 270, 17}},         {Ctl::RdBtnClose, {176, 24, 113, 33}},
      {Ctl::LabelC, {8, 248, 145, 97}},         {Ctl::LabelP7, {424, 208, 129, 33}},
      {Ctl::EditD1, {144, 40, 161, 32}},        {Ctl::LabelCi, {384, 88, 169, 33}},
      {Ctl::GroupBox4, {608, 304, 393, 137}},
  };
  form->show();
  for (const auto& c : cases) EXPECT_EQ(form->control(c.ctl)->geometry(), c.rect) << common::ctlName(c.ctl);
}

TEST_F(Window, ResizeMovesAndStretchesByTheAnchors) {
  form->show();
  QApplication::processEvents();
  std::map<Ctl, QRect> before;
  const Ctl all[] = {Ctl::BtnTrans, Ctl::BtnOnLine, Ctl::BtnExit,   Ctl::PageControl1, Ctl::RichEdit1, Ctl::BtnSave,
                     Ctl::StrGrid1, Ctl::PBar1,     Ctl::RdBtnOpen, Ctl::GroupBox2,    Ctl::GroupBox5, Ctl::EditCi};
  for (Ctl c : all) before[c] = form->control(c)->geometry();
  form->resize(1308 + 200, 703 + 100);
  QApplication::processEvents();

  const QPoint moveRight(200, 0);
  // What each control gains from a window 200 wider and 100 higher; the two amounts differ so that
  // mixed-up axes show. RichEdit1 keeps its distance to the right edge and stretches downwards:
  // its x goes from 1048 to 1248 and its height from 457 to 557, while its width stays 249.
  const struct {
    Ctl ctl;
    QPoint moved;
    QSize grown;
  } cases[] = {
      {Ctl::BtnTrans, moveRight, {0, 0}},    {Ctl::BtnOnLine, moveRight, {0, 0}},
      {Ctl::BtnExit, moveRight, {0, 0}},     {Ctl::PageControl1, {}, {200, 100}},
      {Ctl::RichEdit1, moveRight, {0, 100}}, {Ctl::StrGrid1, {}, {200, 100}},
      {Ctl::PBar1, moveRight, {0, 0}},       {Ctl::BtnSave, {}, {0, 0}},
      {Ctl::RdBtnOpen, {}, {0, 0}},          {Ctl::GroupBox2, {}, {0, 0}},
      {Ctl::GroupBox5, {}, {0, 0}},          {Ctl::EditCi, {}, {0, 0}},
  };
  for (const auto& c : cases) {
    const QRect now = form->control(c.ctl)->geometry(), was = before[c.ctl];
    EXPECT_EQ(now.topLeft() - was.topLeft(), c.moved) << common::ctlName(c.ctl);
    EXPECT_EQ(now.size() - was.size(), c.grown) << common::ctlName(c.ctl);
  }
}

TEST_F(Window, KeyboardOrder) {
  auto order = [](std::initializer_list<QWidget*> widgets) {
    // Each widget follows the one before it in the focus chain.
    QWidget* prev = nullptr;
    for (QWidget* w : widgets) {
      if (prev) {
        // Widgets that Tab does not stop at are passed over, so the two need not be direct
        // neighbours. The walk ends at w, at another Tab stop that comes before it, or back at
        // prev, since the focus chain is a ring; the last two fail the check.
        QWidget* next = prev->nextInFocusChain();
        while (next != w && next != prev && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, w) << prev->objectName().toStdString() << " -> " << w->objectName().toStdString();
      }
      prev = w;
    }
  };
  TForm1& f = *form;
  order({f.BtnTrans, f.BtnOnLine, f.BtnExit, f.PageControl1});
  order({f.BtnSave, f.StrGrid1});
  order({f.RdBtnOpen, f.RdBtnClose});
  EXPECT_FALSE(f.StrGrid1->tabKeyNavigation()) << "Tab leaves the grid";
}

TEST_F(Window, FormShowDisablesThePagesAndWaitsForTheFirstDeviceChange) {
  platform.plugInstrument(&instrument);
  form->show();
  TForm1& f = *form;
  EXPECT_FALSE(f.TabSheet1->isEnabled());
  EXPECT_FALSE(f.TabSheet2->isEnabled());
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1) << "disabling a page keeps the active page";
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_EQ(f.session().link.LinkState, ilink::StateIdle);
  EXPECT_TRUE(f.BtnTrans->isEnabled());
  EXPECT_EQ(f.RichEdit1->toPlainText(), "RichEdit1");

  // The instrument was plugged in before show(), yet the panel kept its first text until now: the
  // message comes with the delivery of the device change, not with showing the window.
  platform.processPending();
  EXPECT_EQ(f.RichEdit1->toPlainText(), "检测到光合仪插入");
  EXPECT_TRUE(f.BtnTrans->isEnabled());
  EXPECT_TRUE(f.BtnOnLine->isEnabled());
  EXPECT_TRUE(f.session().link.DeviceConnected);

  // A restore from minimised shows the window again: no second start-up.
  f.TabSheet1->setEnabled(true);
  // The page enabled by hand just above is the marker: a second start-up would disable it again,
  // as the first show() did.
  f.hide();
  f.show();
  EXPECT_TRUE(f.TabSheet1->isEnabled());
}

TEST_F(Window, WithNoHidDeviceNothingChanges) {
  form->show();
  platform.processPending();
  EXPECT_TRUE(form->BtnTrans->isEnabled());
  EXPECT_TRUE(form->BtnOnLine->isEnabled());
  EXPECT_EQ(form->RichEdit1->toPlainText(), "RichEdit1");
  // The handlers are called directly, so they run whatever the buttons' state, and without an
  // instrument they must leave the panel's text alone.
  form->BtnTransClick();
  form->BtnOnLineClick();
  EXPECT_EQ(form->RichEdit1->toPlainText(), "RichEdit1");
}

TEST_F(Window, ExitSendsOneStopCommandOnlyWhenConnectedAndOnline) {
  const struct {
    const char* name;
    bool online;
    bool unplugFirst;
    bool viaClose;
    int stops;
  } cases[] = {
      {"exit button, online", true, false, false, 1},
      {"window closed, online", true, false, true, 1},
      {"exit button, offline", false, false, false, 0},
      {"window closed, offline", false, false, true, 0},
      {"online but the instrument unplugged", true, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    instrument.clearReceived();
    showWithInstrument();
    // Only the flag is set; no online session is started, so the exit path alone decides what is
    // sent.
    form->session().online.OnlineActive = c.online;
    if (c.unplugFirst) {
      platform.unplug(platform.checkedOutPath());
      platform.processPending();
    }
    // Drops whatever was sent while the window was shown or the instrument unplugged, so that the
    // counts below cover the exit alone.
    instrument.clearReceived();
    if (c.viaClose) form->close();
    else form->BtnExit->click();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(stopCommands(), c.stops);
    EXPECT_EQ(int(instrument.received().size()), c.stops) << "nothing else is sent";
    // The form goes before the instrument is unplugged, so the removal is delivered while no form
    // is there. The next case then starts with the instrument out and no event left over from this
    // one.
    form.reset();
    platform.unplug(platform.checkedOutPath());
    platform.processPending();
  }
}

TEST_F(Window, InstrumentDataIsNeverShownAsMarkup) {
  form->setText(Ctl::LabelP1, "<b>bold</b>");
  // With QLabel's default format the text would be recognised as rich text and shown in bold
  // without its tags.
  EXPECT_EQ(form->LabelP[1]->textFormat(), Qt::PlainText);
  form->replaceMessage("<i>x</i>");
  form->appendMessage("<img src=x>");
  EXPECT_EQ(form->RichEdit1->toPlainText(), "<i>x</i>\n<img src=x>");
}

TEST_F(Window, ProgressBarIsClampedAndNeverBusy) {
  // QProgressBar shows a busy indicator when its minimum and maximum are both 0, so the form must
  // give an empty range some width.
  form->setProgressRange(0, 0);
  EXPECT_GT(form->PBar1->maximum(), form->PBar1->minimum());
  form->setProgressRange(0, 10);
  // QProgressBar ignores a value outside its range and keeps the old one, so the form has to clamp
  // it first: in 0 to 10, 25 becomes 10 and -3 becomes 0.
  form->setProgress(25);
  QApplication::processEvents();
  EXPECT_EQ(form->PBar1->value(), 10) << "past the maximum shows a full bar";
  form->setProgress(-3);
  QApplication::processEvents();
  EXPECT_EQ(form->PBar1->value(), 0);
}

}  // namespace
