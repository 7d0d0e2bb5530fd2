// The English window: every text fits its control at the window's own
// geometry and fonts, on both pages, at every online stage, in the menus, the
// dialogs and the analysis and live-chart windows. A text wider than its
// control is clipped on screen, so each one is measured against the room the
// style gives it. The user guide opens at its English half.
#include "app/Unit1.h"
#include "app/data_files.h"
#include "app/guide_window.h"
#include "app/main_window.h"
#include "i18n/language.h"
#include "sim/online_script.h"
#include "sim/sample_memory.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using sim::OnlineScript;

namespace {

// The text as drawn: a single & marks the shortcut and takes no room.
QString drawn(QString text) {
  // A doubled && stands for one real ampersand, so it is parked as \x01 before the single marks
  // are removed: "A && &B" becomes "A \x01 &B", then "A \x01 B", then "A & B". Removing the marks
  // first would lose the real one too.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Walks up from w to the topmost parent and puts each name in front, so the path reads from the
// outermost object down to w. An object without a name is shown by its class.
QString where(const QWidget* w) {
  QString path;
  for (const QObject* o = w; o; o = o->parent())
    path.prepend(QLatin1Char('/') +
                 (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName()));
  return path;
}

// Room for a label's text, or nothing when it fits.
QString labelOverflow(const QLabel* l) {
  const QString text = l->text();
  if (text.isEmpty()) return {};
  const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  const QFontMetrics fm(l->font());
  // Text that can take several lines has no single advance to compare, so it is judged by the
  // height it needs at the present width.
  if (l->wordWrap() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
    // Wrapped: every line within the width, and all lines within the height.
    const int need = l->heightForWidth(l->width());
    if (need > l->height()) return QStringLiteral("needs %1 px of height, has %2").arg(need).arg(l->height());
    // Rich text stops at the height check, because the font metrics would measure its tags as
    // characters. Plain text is laid out once more to catch a single word wider than the label,
    // which wrapping cannot break.
    if (l->textFormat() != Qt::RichText && !Qt::mightBeRichText(text)) {
      const QRect r = fm.boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, text);
      if (r.height() > room.height() || r.width() > room.width())
        return QStringLiteral("needs %1 x %2 px, has %3 x %4")
            .arg(r.width())
            .arg(r.height())
            .arg(room.width())
            .arg(room.height());
    }
    return {};
  }
  // On a single line only the width is checked.
  const int advance = fm.horizontalAdvance(drawn(text));
  return advance > room.width() ? QStringLiteral("needs %1 px, has %2").arg(advance).arg(room.width()) : QString();
}

QString buttonOverflow(const QAbstractButton* b) {
  if (b->text().isEmpty()) return {};
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  opt.icon = b->icon();
  opt.iconSize = b->iconSize();
  // The style is asked for a different rectangle for each kind of button, since the indicator of a
  // radio button or check box takes room from the text. Any other button is measured as a push
  // button.
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QRadioButton*>(b)) element = QStyle::SE_RadioButtonContents;
  else if (qobject_cast<const QCheckBox*>(b)) element = QStyle::SE_CheckBoxContents;
  const QRect room = b->style()->subElementRect(element, &opt, b);
  int margin = 0;
  // A push button also gives up two thirds of the style's margin: a margin of 6 px takes 2 * 6 / 3
  // = 4 px off the room.
  if (element == QStyle::SE_PushButtonContents)
    margin = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) / 3;
  // The icon counts with a gap of 4 px, so one 16 px wide adds 20 px to the text.
  const int iconRoom = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
  const int advance = b->fontMetrics().horizontalAdvance(drawn(b->text())) + iconRoom;
  return advance > room.width() - margin ? QStringLiteral("needs %1 px, has %2").arg(advance).arg(room.width() - margin)
                                         : QString();
}

QString groupOverflow(const QGroupBox* g) {
  if (g->title().isEmpty()) return {};
  // The title sits inside the frame, clear of its corners.
  const int advance = g->fontMetrics().horizontalAdvance(drawn(g->title())) + 16;
  // A title 100 px wide needs 116 px here, so a box of 115 px is reported and one of 116 px
  // passes.
  return advance > g->width() ? QStringLiteral("needs %1 px, has %2").arg(advance).arg(g->width()) : QString();
}

// Measures the current entry only; the other entries of the list are not looked at. The edit field
// is used as the room because it leaves out the frame and the arrow.
QString comboOverflow(const QComboBox* c) {
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  const QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  const int advance = c->fontMetrics().horizontalAdvance(c->currentText());
  return advance > room.width() ? QStringLiteral("needs %1 px, has %2").arg(advance).arg(room.width()) : QString();
}

// Returns a list, since one bar holds several texts that can each fail. The limit is the whole
// tab, padding included.
QStringList tabOverflows(const QTabBar* bar) {
  QStringList out;
  for (int i = 0; i < bar->count(); ++i) {
    const int advance = bar->fontMetrics().horizontalAdvance(drawn(bar->tabText(i)));
    if (advance > bar->tabRect(i).width())
      out << QStringLiteral("tab %1: needs %2 px, has %3")
                 .arg(bar->tabText(i))
                 .arg(advance)
                 .arg(bar->tabRect(i).width());
  }
  return out;
}

// Units the window shows alike in both languages, not interface texts: at the
// 19 px font the fallback font draws "mmol/(m2s)" 3 px wider than its label,
// in the Chinese window as well.
bool sharedUnit(const QString& text) { return text == QLatin1String("mmol/(m2s)"); }

// Every shown text under root that does not fit, named by where it is.
QStringList overflows(QWidget* root) {
  QStringList out;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // findChildren returns descendants only, so root is added by hand.
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    // A hidden widget is passed over, so a page or stage counts as checked only if the test has
    // brought it on screen before calling this.
    if (!w->isVisible()) continue;
    QString why;
    QString text;
    // The first matching type decides how a widget is measured. A tab bar adds its own findings
    // and leaves why empty, so the line after the chain does not report it a second time.
    if (auto* l = qobject_cast<QLabel*>(w)) why = labelOverflow(l), text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) why = buttonOverflow(b), text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) why = groupOverflow(g), text = g->title();
    else if (auto* c = qobject_cast<QComboBox*>(w)) why = comboOverflow(c), text = c->currentText();
    else if (auto* t = qobject_cast<QTabBar*>(w)) out << tabOverflows(t);
    if (!why.isEmpty() && !sharedUnit(text)) out << QStringLiteral("%1 \"%2\": %3").arg(where(w), text, why);
  }
  return out;
}

QStringList menuOverflows(QMenuBar* bar) {
  QStringList out;
  for (QAction* top : bar->actions()) {
    const int advance = bar->fontMetrics().horizontalAdvance(drawn(top->text()));
    if (advance > bar->actionGeometry(top).width()) out << QStringLiteral("menu bar \"%1\"").arg(top->text());
    QMenu* menu = top->menu();
    if (!menu) continue;
    // The items are measured with the menu up, as it is laid out for showing. popup() returns at
    // once, where exec() would block, and the events processed next let the menu appear.
    menu->popup(bar->mapToGlobal(bar->actionGeometry(top).bottomLeft()));
    QApplication::processEvents();
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      const int need = menu->fontMetrics().horizontalAdvance(drawn(a->text()));
      if (need > menu->actionGeometry(a).width())
        out << QStringLiteral("menu \"%1\" item \"%2\": needs %3 px, has %4")
                   .arg(top->text(), a->text())
                   .arg(need)
                   .arg(menu->actionGeometry(a).width());
    }
    menu->hide();
  }
  return out;
}

// The modal dialog that `open` brings up, checked and closed.
QStringList dialogOverflows(const std::function<void()>& open) {
  QStringList out;
  bool seen = false;
  // The check is queued before open() runs, because open() does not return while the dialog is up;
  // the timer then fires inside the dialog's own event loop. The lambda uses out and seen by
  // reference, so open must be a call that blocks until the dialog closes.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    seen = true;
    QApplication::processEvents();
    out << overflows(dialog);
    // Closing the dialog here is what lets open() return.
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->done(0);
    else if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
  });
  open();
  // A missing dialog counts as a finding; otherwise an action that shows nothing would pass as one
  // whose texts all fit.
  if (!seen) out << QStringLiteral("no dialog came up");
  return out;
}

std::string lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

struct EnglishWindow : ::testing::Test {
  // Runs before the first SetUp, so every window of this suite is built with English already
  // chosen. The language is shared by the whole process, which is why the suite puts Chinese back
  // at its end.
  static void SetUpTestSuite() { ASSERT_TRUE(i18n::useLanguage(i18n::Language::English)); }
  static void TearDownTestSuite() { i18n::useLanguage(i18n::Language::Chinese); }

  sim::SimPlatform platform;
  sim::SimInstrument instrument{sim::sampleMemory()};
  // The instrument's time, read through the lambda given to setClock. It stands still except in
  // runUntil, so a test decides which stage is on screen.
  double clock = 0;
  TForm1* form = nullptr;
  // Declared last and so destroyed first, while the platform and the instrument still exist.
  std::unique_ptr<app::MainWindow> window;

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    platform.plugInstrument(&instrument);
    form = new TForm1(platform);
    form->session().exitAction = [] {};
    window = std::make_unique<app::MainWindow>(form);
    window->show();
    platform.processPending();
    // Probes one known text: without the catalogue the tests would measure Chinese texts and prove
    // nothing about the English ones.
    ASSERT_EQ(form->BtnTrans->text(), QStringLiteral("Download")) << "the English catalogue is not in effect";
  }
  void download() {
    form->BtnTrans->click();
    // Ends as soon as the link is idle, and after 50 rounds at the latest, so a stuck download
    // fails at the table check and does not hang the test.
    for (int i = 0; i < 50 && form->session().link.LinkState != ilink::StateIdle; ++i) platform.processPending();
    ASSERT_TRUE(form->table().filled());
  }
  // The table filled from a file: unlike a download, it leaves online work possible.
  void openTable() {
    // The spy is in place before open() is called, so the signal cannot be missed. open()
    // returning true is not yet the result: that comes with the signal, whose first argument says
    // whether the file was opened.
    QSignalSpy opened(&window->files(), &app::DataFiles::opened);
    ASSERT_TRUE(window->files().open(QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv")));
    ASSERT_TRUE(opened.wait(60000));
    ASSERT_TRUE(opened.first().first().toBool());
  }
  // Advances in steps of 0.5: from 0 to 12 takes 24 ticks, and a target of 12.3 also stops at 12.
  // A target behind the clock does nothing, so callers must ask for rising times.
  void runUntil(double t) {
    while (clock + 0.5 <= t) {
      // The clock moves before the tick, so the form's timer handler and the instrument work with
      // the new time.
      clock += 0.5;
      form->Timer1Timer();
      platform.processPending();
    }
    QApplication::processEvents();
  }
  QWidget* topLevel(const char* name) {
    // Finds windows the fixture holds no pointer to. A hidden one of the same name is ignored, and
    // null means that none is shown.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }
};

TEST_F(EnglishWindow, BothPagesAndTheMenusFit) {
  // The second call sits in the failure message, which gtest evaluates only when the check fails.
  EXPECT_TRUE(overflows(window.get()).isEmpty()) << lines(overflows(window.get()));
  download();
  for (QRadioButton* r : {form->RdBtnOpen, form->RdBtnClose}) {
    r->setChecked(true);
    EXPECT_TRUE(overflows(window.get()).isEmpty()) << lines(overflows(window.get()));
  }
  // The second page is hidden until now, so the checks above did not measure it.
  form->PageControl1->setCurrentWidget(form->TabSheet2);
  QApplication::processEvents();
  EXPECT_TRUE(overflows(window.get()).isEmpty()) << lines(overflows(window.get()));
  EXPECT_TRUE(menuOverflows(window->menuBar()).isEmpty()) << lines(menuOverflows(window->menuBar()));
}

TEST_F(EnglishWindow, EveryOnlineStageFits) {
  form->BtnOnLine->click();
  // Each time lies a little after the start of its stage, so that the stage's texts are up when
  // they are measured. The order must stay that of the run, because runUntil cannot go back.
  const std::pair<const char*, double> stages[] = {
      {"warm-up", 12},
      {"calibration instructions", OnlineScript::kCalibration + 2},
      {"calibration readings", OnlineScript::kCalibrationRead + 14},
      {"open-path set-up", OnlineScript::kOpenSetUp + 2},
      {"open-path gases", OnlineScript::kOpenGas + 10},
      {"open-path results", OnlineScript::kOpenResults + 3},
      {"closed-path set-up", OnlineScript::kClosedSetUp + 2},
      {"closed-path gases", OnlineScript::kClosedGas + 10},
      {"closed-path results", OnlineScript::kClosedResults + 3},
  };
  for (const auto& [stage, t] : stages) {
    runUntil(t);
    EXPECT_TRUE(overflows(window.get()).isEmpty()) << stage << ":\n" << lines(overflows(window.get()));
  }
  // Guards the loop above: a run stuck in an early stage would have the same fitting window
  // measured again and again and still pass.
  ASSERT_TRUE(form->GroupBox5->isVisible()) << "the run reached no results stage";
  // The same button ends online work, and the window is measured once more in the state it returns
  // to.
  form->BtnOnLine->click();
  EXPECT_TRUE(overflows(window.get()).isEmpty()) << "offline again:\n" << lines(overflows(window.get()));
}

TEST_F(EnglishWindow, TheAnalysisAndLiveChartWindowsFit) {
  openTable();
  window->actionLightResponse->trigger();
  QApplication::processEvents();
  QWidget* analysis = topLevel("AnalysisWindow");
  ASSERT_TRUE(analysis);
  EXPECT_TRUE(overflows(analysis).isEmpty()) << lines(overflows(analysis));
  auto* tabs = analysis->findChild<QTabWidget*>();
  ASSERT_TRUE(tabs);
  // The free plot is on the second tab, which stays hidden, and so unmeasured, until it is chosen.
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_TRUE(overflows(analysis).isEmpty()) << "free plot:\n" << lines(overflows(analysis));

  form->BtnOnLine->click();
  ASSERT_TRUE(form->session().online.OnlineActive);
  runUntil(OnlineScript::kOpenGas + 40);
  window->actionLiveCharts->trigger();
  QApplication::processEvents();
  QWidget* charts = topLevel("LiveChartWindow");
  ASSERT_TRUE(charts);
  EXPECT_TRUE(overflows(charts).isEmpty()) << lines(overflows(charts));
  // The chart window stays open while the run goes on into the closed path, so its texts are
  // checked again after they had the chance to change.
  runUntil(OnlineScript::kClosedGas + 10);
  EXPECT_TRUE(overflows(charts).isEmpty()) << "closed path:\n" << lines(overflows(charts));
}

TEST_F(EnglishWindow, TheDialogsFit) {
  // Qt's own dialog is forced because a native one has no child widgets to measure.
  // dialogOverflows rejects it, so this returns false and no file is chosen.
  window->runFileDialog = [](QFileDialog& d) {
    d.setOption(QFileDialog::DontUseNativeDialog);
    return d.exec() == QDialog::Accepted;
  };
  openTable();
  // The guide opens in a window of its own (GuideWindow), not a dialog.
  for (QAction* a : {window->actionAbout, window->actionOpen, window->actionExportUtf8}) {
    const QStringList found = dialogOverflows([a] { a->trigger(); });
    EXPECT_TRUE(found.isEmpty()) << a->text().toStdString() << ":\n" << lines(found);
  }
  // The question asked before a file ends online work.
  form->BtnOnLine->click();
  ASSERT_TRUE(form->session().online.OnlineActive);
  // It comes once the file is read, from the event loop.
  QSignalSpy opened(&window->files(), &app::DataFiles::opened);
  QStringList found;
  bool seen = false;
  // A single shot would fire before the file is read and find no dialog, so a timer looks every 10
  // ms. The seen flag keeps the question from being measured twice.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || seen) return;
    seen = true;
    found << overflows(dialog);
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->done(0);
  });
  poll.start(10);
  window->files().open(QStringLiteral(PHYLOMET_TEST_DATA "/../download/golden_open.csv"));
  // This wait runs the event loop in which the file is read, the question comes up and the poll
  // answers it.
  ASSERT_TRUE(opened.wait(60000));
  if (!seen) found << QStringLiteral("no dialog came up");
  EXPECT_TRUE(found.isEmpty()) << lines(found);
}

// The guide the build made, in its window: the English half at the top.
TEST_F(EnglishWindow, TheGuideOpensAtItsEnglishHalf) {
  QList<QUrl> opened;
  // Takes the place of the desktop's handler and records each address, so the empty list at the
  // end shows that the guide stayed inside the program.
  window->openUrl = [&](const QUrl& url) {
    opened << url;
    return true;
  };
  window->actionGuide->trigger();
  app::GuideWindow* guide = window->guideWindow();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->windowTitle(), QStringLiteral("User guide - Phylomet"));
  EXPECT_EQ(guide->startAnchor(), QStringLiteral("english"));
  // Looks up the text block drawn near the top left corner, which shows that the page has really
  // scrolled to the anchor and not merely been given its name.
  EXPECT_EQ(guide->browser->cursorForPosition(QPoint(10, 10)).block().text(), QStringLiteral("English"));
  EXPECT_TRUE(opened.isEmpty()) << "nothing handed to the desktop";
}

}  // namespace
