/*
 * Builds the instrument window in code and connects it to the session that does the work. Clicks,
 * the timer and the window's show and close events go to the session, some after a question about
 * an unsaved log; the session's side reaches back through port methods that find a widget by its
 * Ctl id. Both radio buttons refill one table from the same download buffer, read as open or
 * closed path. Controls must be built before the session, and the session must exist before any
 * handler runs.
 */
#include "app/Unit1.h"
#include "app/failure_words.h"

#include "download/csv_export.h"

#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <type_traits>

using common::Ctl;
using namespace app;

namespace {

// DejaVu before the CJK font: its ℃ glyph is blank.
const QStringList kFontFamilies = {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                                   QStringLiteral("WenQuanYi Micro Hei")};

// Sized in pixels, not points, because the controls are laid out in fixed pixel rectangles that
// the text has to fit.
QFont pixelFont(int px) {
  QFont f;
  f.setFamilies(kFontFamilies);
  f.setPixelSize(px);
  return f;
}

void setFontPx(QWidget* w, int px) { w->setFont(pixelFont(px)); }

}  // namespace

// Creates a widget, names it after its id, enters it in ctl_ and places it. A control that skips
// this has to be entered in ctl_ by hand, or the port methods cannot reach it.
template <class W>
W* TForm1::make(Ctl id, QWidget* parent, const QRect& geometry, int anchors) {
  auto* w = new W(parent);
  // Labels may show what the instrument sends: never as markup.
  if constexpr (std::is_same_v<W, QLabel>) w->setTextFormat(Qt::PlainText);
  w->setObjectName(QString::fromLatin1(common::ctlName(id)));
  ctl_[size_t(id)] = w;
  anchors_.place(w, geometry, anchors);
  return w;
}

// The size given to anchors_ and the resize below must stay the same figures: the rectangles in
// buildControls are laid out for a client area of 1308 by 703.
TForm1::TForm1(ilink::HidPlatform& platform, QWidget* parent)
    : QWidget(parent), anchors_(this, QSize(1308, 703)), table_(new download::ResultsTable(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Phylomet"));
  setFont(pixelFont(11));
  resize(1308, 703);
  buildControls();
  // The session gets this form by reference twice and may call back into it, so it comes after
  // buildControls, when the widget pointers are set.
  session_ = std::make_unique<session::Session>(platform, *this, *this);
  session_->enableStallNotice(true);
  // BtnSaveClick passes this member on at each save, so a replacement set later takes effect with
  // the next one.
  runSaveDialog = app::execDialog;
  FormCreate();
}

TForm1::~TForm1() = default;

// Makes the controls, then the tab order, then the signal connections. Parents come before their
// children, since make needs the parent widget, and ctl_ is filled along the way.
void TForm1::buildControls() {
  const int TR = AnchorTop | AnchorRight;
  const int ALL = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;

  BtnTrans = make<QPushButton>(Ctl::BtnTrans, this, {1119, 64, 113, 41}, TR);
  BtnTrans->setText(tr("数据传输"));
  BtnTrans->setToolTip(tr("把仪器内部存储的测量结果传输到计算机保存。"));
  setFontPx(BtnTrans, 16);
  BtnOnLine = make<QPushButton>(Ctl::BtnOnLine, this, {1119, 120, 113, 41}, TR);
  BtnOnLine->setText(tr("联机工作"));
  BtnOnLine->setToolTip(tr("计算机实时显示测量过程"));
  setFontPx(BtnOnLine, 16);
  BtnExit = make<QPushButton>(Ctl::BtnExit, this, {1119, 176, 113, 41}, TR);
  BtnExit->setText(tr("退出"));
  BtnExit->setToolTip(tr("关闭程序"));
  setFontPx(BtnExit, 16);

  PageControl1 = make<QTabWidget>(Ctl::PageControl1, this, {16, 16, 1025, 681}, ALL);
  setFontPx(PageControl1, 16);
  // The two pages are created without make because the tab widget sets their geometry and takes
  // them over in addTab; hence their names and ctl_ entries are set here.
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  ctl_[size_t(Ctl::TabSheet1)] = TabSheet1;
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  ctl_[size_t(Ctl::TabSheet2)] = TabSheet2;
  PageControl1->addTab(TabSheet1, tr("数据传输"));
  PageControl1->addTab(TabSheet2, tr("联机工作"));

  // The data-transfer page.
  BtnSave = make<QPushButton>(Ctl::BtnSave, TabSheet1, {327, 16, 111, 41});
  BtnSave->setText(tr("保存表格"));
  StrGrid1 = make<QTableView>(Ctl::StrGrid1, TabSheet1, {8, 64, 999, 577}, ALL);
  StrGrid1->setModel(table_);
  StrGrid1->verticalHeader()->hide();
  StrGrid1->verticalHeader()->setDefaultSectionSize(24);
  StrGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StrGrid1->horizontalHeader()->setHighlightSections(false);
  StrGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  StrGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StrGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StrGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
  StrGrid1->setTabKeyNavigation(false);
  StrGrid1->setShowGrid(true);
  StrGrid1->setWordWrap(false);
  StrGrid1->setTextElideMode(Qt::ElideNone);  // a narrow column clips its text
  for (int c = 0; c < download::kGridColumns; ++c) StrGrid1->setColumnWidth(c, c == 1 ? 119 : 64);
  PBar1 = make<QProgressBar>(Ctl::PBar1, TabSheet1, {721, 32, 270, 17}, TR);
  PBar1->setRange(0, 100);
  PBar1->setValue(0);
  PBar1->setTextVisible(false);
  RdBtnOpen = make<QRadioButton>(Ctl::RdBtnOpen, TabSheet1, {24, 24, 113, 33});
  RdBtnOpen->setText(tr("开路"));
  setFontPx(RdBtnOpen, 16);
  RdBtnClose = make<QRadioButton>(Ctl::RdBtnClose, TabSheet1, {176, 24, 113, 33});
  RdBtnClose->setText(tr("闭路"));
  setFontPx(RdBtnClose, 16);

  // The online page.
  GroupBox1 = make<QGroupBox>(Ctl::GroupBox1, TabSheet2, {8, 16, 161, 361});
  GroupBox1->setTitle(tr("工作内容"));
  // Each stage label starts grey. setColor looks the label up by id, so it can only be called
  // after make has entered it.
  auto stageLabel = [this](Ctl id, const QRect& g, const QString& text) {
    auto* l = make<QLabel>(id, GroupBox1, g);
    l->setText(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setAutoFillBackground(true);
    setColor(id, common::clGray);
    return l;
  };
  LabelA = stageLabel(Ctl::LabelA, {8, 39, 143, 97}, tr("系统预热"));
  LabelB = stageLabel(Ctl::LabelB, {8, 144, 145, 97}, tr("CO2分析器校准"));
  LabelC = stageLabel(Ctl::LabelC, {8, 248, 145, 97}, tr("光合测量"));

  auto label = [this](Ctl id, QWidget* parent, const QRect& g, const QString& text, Qt::Alignment align) {
    auto* l = make<QLabel>(id, parent, g);
    l->setText(text);
    l->setAlignment(align | Qt::AlignVCenter);
    setFontPx(l, 19);
    return l;
  };
  auto edit = [this](Ctl id, QWidget* parent, const QRect& g) {
    auto* e = make<QLineEdit>(id, parent, g);
    setFontPx(e, 19);
    return e;
  };
  const Qt::Alignment R = Qt::AlignRight, L = Qt::AlignLeft;

  GroupBox2 = make<QGroupBox>(Ctl::GroupBox2, TabSheet2, {176, 16, 825, 265});
  setFontPx(GroupBox2, 19);
  GroupBox2->hide();
  struct Row {
    // n is the number in the control names; lx and lw place the caption, ex and ew the edit, dx
    // and dw the unit label, all on the line at y. Row 1 has no unit label, so its dx and dw are
    // 0.
    int n, lx, lw, ex, ew, dx, dw, y;
  };
  const Row rows[] = {{1, 8, 129, 144, 161, 0, 0, 40},        {2, 8, 129, 144, 113, 264, 153, 96},
                      {3, 416, 137, 560, 113, 680, 113, 96},  {4, 8, 129, 144, 113, 264, 153, 152},
                      {5, 416, 137, 560, 113, 680, 113, 152}, {6, 8, 129, 144, 113, 264, 153, 208},
                      {7, 424, 129, 560, 113, 680, 113, 208}};
  for (const Row& r : rows) {
    // The ids are computed, so LabelP1 to LabelP7, EditD1 to EditD7 and LabelD2 to LabelD7 must
    // each stay consecutive in Ctl. Row 3 gives LabelP1 + 2 and, below, LabelD2 + 1, the third of
    // each name.
    const auto p = Ctl(int(Ctl::LabelP1) + r.n - 1);
    LabelP[size_t(r.n)] = label(p, GroupBox2, {r.lx, r.y, r.lw, 33}, QStringLiteral("LabelP%1").arg(r.n), R);
    EditD[size_t(r.n)] = edit(Ctl(int(Ctl::EditD1) + r.n - 1), GroupBox2, {r.ex, r.y, r.ew, 32});
    if (r.n >= 2) {
      // Unit labels begin at number 2, so LabelD[1] is not set here.
      const auto d = Ctl(int(Ctl::LabelD2) + r.n - 2);
      LabelD[size_t(r.n)] = label(d, GroupBox2, {r.dx, r.y, r.dw, 33}, QStringLiteral("LabelD%1").arg(r.n), L);
    }
  }

  GroupBox3 = make<QGroupBox>(Ctl::GroupBox3, TabSheet2, {176, 304, 393, 137});
  GroupBox3->setTitle(tr("参考值"));
  setFontPx(GroupBox3, 19);
  {
    QPalette pal = GroupBox3->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    GroupBox3->setPalette(pal);
  }
  GroupBox3->hide();
  label(Ctl::LabelCO2A, GroupBox3, {48, 32, 89, 33}, QStringLiteral("CO2 :"), R);
  EditCO2A = edit(Ctl::EditCO2A, GroupBox3, {144, 32, 113, 32});
  label(Ctl::ppm1, GroupBox3, {264, 32, 89, 33}, QStringLiteral("ppm"), L);
  label(Ctl::LabelRHA, GroupBox3, {48, 80, 89, 33}, QStringLiteral("RH :"), R);
  EditRHA = edit(Ctl::EditRHA, GroupBox3, {144, 80, 113, 32});
  label(Ctl::Label2, GroupBox3, {264, 80, 89, 33}, QStringLiteral("%"), L);

  GroupBox4 = make<QGroupBox>(Ctl::GroupBox4, TabSheet2, {608, 304, 393, 137});
  GroupBox4->setTitle(tr("测量值"));
  setFontPx(GroupBox4, 19);
  GroupBox4->hide();
  label(Ctl::LabelCO2B, GroupBox4, {32, 32, 89, 33}, QStringLiteral("CO2 :"), R);
  EditCO2B = edit(Ctl::EditCO2B, GroupBox4, {128, 32, 113, 32});
  label(Ctl::Label5, GroupBox4, {248, 32, 89, 33}, QStringLiteral("ppm"), L);
  label(Ctl::LabelRHB, GroupBox4, {32, 80, 89, 33}, QStringLiteral("RH :"), R);
  EditRHB = edit(Ctl::EditRHB, GroupBox4, {128, 80, 113, 32});
  label(Ctl::Label6, GroupBox4, {248, 80, 89, 33}, QStringLiteral("%"), L);

  GroupBox5 = make<QGroupBox>(Ctl::GroupBox5, TabSheet2, {176, 464, 825, 137});
  GroupBox5->setTitle(tr("计算结果"));
  setFontPx(GroupBox5, 19);
  GroupBox5->hide();
  label(Ctl::LabelPn, GroupBox5, {8, 32, 129, 33}, tr("光合速率:"), R);
  EditPn = edit(Ctl::EditPn, GroupBox5, {144, 32, 113, 32});
  label(Ctl::Label4, GroupBox5, {264, 32, 121, 33}, QStringLiteral("umol/(m2s)"), L);
  label(Ctl::LabelTr, GroupBox5, {416, 32, 137, 33}, tr("蒸腾速率:"), R);
  EditTr = edit(Ctl::EditTr, GroupBox5, {560, 32, 113, 32});
  label(Ctl::Label10, GroupBox5, {680, 32, 113, 33}, QStringLiteral("mmol/(m2s)"), L);
  label(Ctl::LabelGs, GroupBox5, {8, 88, 129, 33}, tr("气孔导度:"), R);
  EditGs = edit(Ctl::EditGs, GroupBox5, {144, 88, 113, 32});
  label(Ctl::LabelGsD, GroupBox5, {264, 88, 113, 33}, QStringLiteral("mmol/(m2s)"), L);
  label(Ctl::LabelCi, GroupBox5, {384, 88, 169, 33}, tr("胞间CO2浓度:"), R);
  EditCi = edit(Ctl::EditCi, GroupBox5, {560, 88, 113, 32});
  label(Ctl::LabelCiD, GroupBox5, {680, 88, 89, 33}, QStringLiteral("ppm"), L);

  // The message panel: plain text only, whatever the instrument sends.
  RichEdit1 = make<QPlainTextEdit>(Ctl::RichEdit1, this, {1048, 232, 249, 457}, AnchorTop | AnchorRight | AnchorBottom);
  RichEdit1->setFont(pixelFont(16));
  RichEdit1->setPlainText(QStringLiteral("RichEdit1"));
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Two ticks a second once started; the timer stays off until setTimerEnabled.
  Timer1->setInterval(500);

  // Two separate chains: the window's own controls first, then those of the data-transfer page.
  setTabOrder(BtnTrans, BtnOnLine);
  setTabOrder(BtnOnLine, BtnExit);
  setTabOrder(BtnExit, PageControl1);
  setTabOrder(PageControl1, RichEdit1);
  setTabOrder(BtnSave, StrGrid1);
  setTabOrder(StrGrid1, PBar1);
  setTabOrder(PBar1, RdBtnOpen);
  setTabOrder(RdBtnOpen, RdBtnClose);

  connect(BtnTrans, &QPushButton::clicked, this, [this] { BtnTransClick(); });
  connect(BtnOnLine, &QPushButton::clicked, this, [this] { BtnOnLineClick(); });
  connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
  // A click on the button already checked does not refill.
  connect(RdBtnOpen, &QRadioButton::toggled, this, [this](bool on) {
    // The button losing its check emits toggled too, with on false. Without this test both fills
    // would run and the later one would decide what the table shows.
    if (on) RdBtnOpenClick();
  });
  connect(RdBtnClose, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RdBtnCloseClick();
  });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // This also keeps the session's FormShow to a single call per form.
  if (shown_) return;  // a restore from minimised shows the window again
  shown_ = true;
  // Hosted in the main window, the host places the window: the client stays put.
  if (const QScreen* s = screen(); s && isWindow()) {
    // The frame is centred rather than the client area, so that the title bar counts, and within
    // the space the desktop leaves free. A frame 1308 wide on 1920 free pixels starts at x = 306.
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
  }
  FormShow();
}

// The question comes first: a refusal ignores the event, which keeps the window open, and the
// session is not told to exit.
void TForm1::closeEvent(QCloseEvent* event) {
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (!CanClose) {
    event->ignore();
    return;
  }
  FormClose();
  QWidget::closeEvent(event);
}

// Asks only when there is something to lose: with no callback set or nothing unsaved in the
// session log it returns true without a prompt. Otherwise the callback's answer decides, and when
// tells it the occasion.
bool TForm1::logMayGo(LogDrop when) {
  return !confirmDropLog || !session_->sessionLog.unsaved() || confirmDropLog(when);
}

void TForm1::FormShow() { session_->FormShow(); }
void TForm1::FormCloseQuery(bool& CanClose) { CanClose = logMayGo(LogDrop::Exit); }
void TForm1::FormClose() { session_->exitProgram(); }
void TForm1::traceFailed(const QString& why) { appendMessage(tr("跟踪文件无法写入，已停止记录: ") + why); }

void TForm1::BtnExitClick() {
  if (!logMayGo(LogDrop::Exit)) return;
  session_->exitProgram();
}

void TForm1::BtnTransClick() { session_->BtnTransClick(); }

void TForm1::BtnOnLineClick() {
  // Only a click that switches online work on starts a new session.
  const bool starts = !session_->online.OnlineActive && session_->link.DeviceConnected;
  if (starts && !logMayGo(LogDrop::NewSession)) return;
  session_->online.BtnOnLineClick();
}
void TForm1::Timer1Timer() { session_->online.Timer1Timer(); }

void TForm1::RdBtnOpenClick() {
  // Coming from the toggled signal the button is already checked, so this changes nothing and
  // emits nothing; it matters when the method is called directly.
  RdBtnOpen->setChecked(true);
  FillOpenPSGrid(session_->download.buffer());
}

void TForm1::RdBtnCloseClick() {
  RdBtnClose->setChecked(true);
  FillClosePSGrid(session_->download.buffer());
}

// The buffer must hold kDownloadBufferSize bytes, as the whole size is passed whatever amount was
// downloaded.
void TForm1::FillOpenPSGrid(const uint8_t* buffer) {
  table_->fill(buffer, download::kDownloadBufferSize, download::PathMode::OpenPath);
}

void TForm1::FillClosePSGrid(const uint8_t* buffer) {
  table_->fill(buffer, download::kDownloadBufferSize, download::PathMode::ClosedPath);
}

void TForm1::BtnSaveClick() {
  // The radio button decides the title and the name's prefix. Whenever RdBtnOpen is not checked,
  // even if neither button is, the closed-path wording and GH_C_ are used.
  const bool open = RdBtnOpen->isChecked();
  const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  const QString path =
      app::saveFileName(*SaveDialog1,
                        {.title = open ? tr("存储开路测量表格数据") : tr("存储闭路测量表格数据"),
                         .filters = {QStringLiteral("*.csv (*.csv)")},
                         .suffix = QStringLiteral("csv"),
                         .proposedName = (open ? QStringLiteral("GH_O_") : QStringLiteral("GH_C_")) + day},
                        runSaveDialog);
  // No path, no file: the click ends without a message.
  if (path.isEmpty()) return;
  // Filled by saveCsv while it writes. A save thus ends in one of three ways: a failure message, a
  // warning that lists replaced texts, or silence when everything was written as it stood. The
  // list can be shorter than the cell count; 12 cells with 5 texts end in an ellipsis.
  download::Gb2312Loss loss;
  if (const common::Failure r = download::saveCsv(*table_, path, &loss))
    appendMessage(tr("表格未保存: ") + app::saveFailureText(r));
  // A UTF-8 table's text that the GB2312 file cannot hold (an addition: the
  // earlier program had no such table).
  else if (!loss.empty())
    appendMessage(tr("表格已保存，但有%1个单元格含有GB2312无法表示的字符，已写成\"?\": %2%3")
                      .arg(loss.cells)
                      .arg(loss.texts.join(QStringLiteral(", ")))
                      .arg(loss.cells > size_t(loss.texts.size()) ? QStringLiteral(", …") : QString()));
}

// WindowPort

void TForm1::setEnabled(Ctl c, bool on) {
  if (QWidget* w = control(c)) w->setEnabled(on);
}

void TForm1::setVisible(Ctl c, bool on) {
  if (QWidget* w = control(c)) w->setVisible(on);
}

// The widget's type picks the setter: a button's or label's text, an edit's content, a group box's
// title, a page's tab caption. qobject_cast of null is null, so an id without a widget falls
// through, and other types, such as the message panel, are left unchanged.
void TForm1::setText(Ctl c, const QString& text) {
  QWidget* w = control(c);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
  else if (c == Ctl::TabSheet1 || c == Ctl::TabSheet2) PageControl1->setTabText(PageControl1->indexOf(w), text);
}

void TForm1::setHint(Ctl c, const QString& hint) {
  if (QWidget* w = control(c)) w->setToolTip(hint);
}

// rgb is read as 0xRRGGBB, so 0xFF0000 is red; fromRgb ignores the top byte and the colour is
// opaque. Auto-fill is switched on because a label does not otherwise paint its Window colour.
void TForm1::setColor(Ctl c, uint32_t rgb) {
  QWidget* w = control(c);
  if (!w) return;
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(QRgb(rgb)));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

void TForm1::setActivePage(Ctl page) {
  if (QWidget* w = control(page)) PageControl1->setCurrentWidget(w);
}

// Checking RdBtnOpen or RdBtnClose when it was off emits toggled and so refills the table at once.
// Qt refuses to uncheck the checked button of an exclusive group, so passing false for that one
// has no effect.
void TForm1::setChecked(Ctl c, bool on) {
  if (auto* r = qobject_cast<QRadioButton*>(control(c))) r->setChecked(on);
}

bool TForm1::isChecked(Ctl c) const {
  auto* r = qobject_cast<QRadioButton*>(control(c));
  return r && r->isChecked();
}

void TForm1::replaceMessage(const QString& text) { RichEdit1->setPlainText(text); }

void TForm1::appendMessage(const QString& line) { RichEdit1->appendPlainText(line); }

void TForm1::setProgressRange(int minimum, int maximum) {
  // A maximum at or below the minimum would show a busy bar.
  if (maximum <= minimum) maximum = minimum + 1;
  // An empty range of 0 to 0 arrives here as 0 to 1.
  PBar1->setRange(minimum, maximum);
  // Overwrites a position still waiting from the earlier range. If a queued applyProgress is
  // pending, it later finds this value or a newer one, so an old position cannot reappear.
  pendingProgress_ = minimum;
  applyProgress();
}

// Call on the form's own thread: the pending value and the flag are plain members without a lock.
void TForm1::setProgress(int64_t position) {
  // The bar only shows progress: set it once per batch of reports, with the latest value.
  pendingProgress_ = position;
  // Reports 10, 20 and 30 made before the event loop runs post one call, which shows 30.
  if (progressPosted_) return;
  progressPosted_ = true;
  // Queued, so the bar moves only once control returns to the event loop. With this as context, Qt
  // drops the call if the form is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { applyProgress(); }, Qt::QueuedConnection);
}

void TForm1::applyProgress() {
  // Cleared before the value is shown, so the next report posts a new call; left set, it would
  // stop the bar for good.
  progressPosted_ = false;
  // Clamped in 64 bits before the cast to int: with a range of 0 to 100 a position of 5000000000
  // shows as 100 instead of being cut to some other number.
  const int64_t v = std::clamp<int64_t>(pendingProgress_, PBar1->minimum(), PBar1->maximum());
  PBar1->setValue(int(v));
}

int TForm1::progressMaximum() const { return PBar1->maximum(); }

// On a running timer Qt restarts the wait with the new interval.
void TForm1::setTimerInterval(int ms) { Timer1->setInterval(ms); }

void TForm1::setTimerEnabled(bool on) {
  // Starting a timer that already runs begins its interval anew, so repeated calls put off the
  // next tick.
  if (on) Timer1->start();
  else Timer1->stop();
}

// Fills the table without moving the radio buttons. BtnSaveClick names the file by those buttons,
// so a caller that changes the mode has to set them as well.
void TForm1::fillTable(download::PathMode mode) {
  if (mode == download::PathMode::OpenPath) FillOpenPSGrid(session_->download.buffer());
  else FillClosePSGrid(session_->download.buffer());
}
