/*
 * Shows light response curves with their fits, residuals and a results table, all drawn from a
 * copy of the measurement table that reload takes whenever the table is reset. reload groups the
 * rows into curves, fills several vectors that share the curve index with curves_, and ends in
 * refitAll, which fits at once or on a worker thread before the table and plots are filled. A
 * click on a point goes through the undo stack to applyMarks, which updates the store and the
 * masks and refits the touched curves. The list row, the curve index and the index in those
 * vectors are the same number, so they must be rebuilt together. The worker has its own copies,
 * and its results are read after it is joined.
 */
#include "app/analysis_window.h"
#include "app/table_copy.h"
#include "common/output_file.h"
#include "app/failure_words.h"

#include "app/fit_results_model.h"
#include "app/curve_colours.h"
#include "app/figure_options_dialog.h"
#include "app/free_plot.h"
#include "app/left_out_store.h"
#include "app/point_identity.h"
#include "app/plot_export.h"
#include "app/plot_navigation.h"
#include "common/shown_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include "app/qcustomplot_include.h"

namespace app {

namespace {
// The model list's entries beyond the models themselves.
constexpr int kAllEntry = 100, kBestEntry = 101;
}  // namespace

namespace {

using analysis::Model;
using download::Quantity;

QString titleText() { return AnalysisWindow::tr("光响应曲线 - Phylomet"); }

// A click this close to a point (pixels) is a click on it.
constexpr double kHitRadius = 8;
// Steps, not points: redrawCurves takes one PAR level more than this, so 200 steps give 201
// levels.
constexpr int kFitLinePoints = 200;

QString axisLabel(Quantity q) {
  return QString::fromUtf8(download::quantitySymbol(q)) + QStringLiteral(" (") +
         QString::fromUtf8(download::quantityUnit(q)) + QLatin1Char(')');
}

// Beyond these no leaf in a chamber was measured (full sun is about 2000, a C4
// leaf's Pn about 40): a curve holding such a value is listed but not drawn,
// so that the others keep a scale they can be read on.
constexpr double kParLow = -100, kParHigh = 10000;
constexpr double kPnLow = -1000, kPnHigh = 1000;

// Up to this many curves each has its own graphs and a line in the legend;
// more are drawn a few graphs per colour, as a legend of them is unreadable
// and QCustomPlot's legend and graph list grow in quadratic time.
constexpr size_t kCurvesWithLegend = 40;
constexpr int kFitLinePointsMany = 40;

// A point's mark as a small picture: a disc (in the fit) or a ring (left out).
QPixmap markPixmap(const QColor& colour, bool filled) {
  // The circle is 6 pixels wide inside an 8 pixel picture because half of the 1.5 pixel pen falls
  // outside it: its outer edge runs from 0.25 to 7.75, so the outline is not cut off.
  QPixmap mark(8, 8);
  mark.fill(Qt::transparent);
  QPainter p(&mark);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1.5));
  p.setBrush(filled ? QBrush(colour) : QBrush(Qt::white));
  p.drawEllipse(QRectF(1, 1, 6, 6));
  return mark;
}

// Why a curve cannot be drawn; empty when it can.
QString undrawableReason(const analysis::LightCurve& c) {
  // One finite value out of range is enough to keep the whole curve off the plot. A point with
  // either coordinate not finite is passed over first, so PAR = NaN with Pn = 5000 does not count.
  // Values exactly on a limit are still drawn, and PAR is named when both are out of range.
  bool par = false, pn = false;
  for (const analysis::LightPoint& pt : c.points) {
    if (!std::isfinite(pt.par) || !std::isfinite(pt.pn)) continue;  // no point at all
    par = par || pt.par < kParLow || pt.par > kParHigh;
    pn = pn || pt.pn < kPnLow || pt.pn > kPnHigh;
  }
  const QString range = AnalysisWindow::tr("%1 超出 %2 至 %3 umol/m2/s, 未作图");
  if (par) return range.arg(QStringLiteral("PAR")).arg(kParLow).arg(kParHigh);
  if (pn) return range.arg(QStringLiteral("Pn")).arg(kPnLow).arg(kPnHigh);
  return {};
}

}  // namespace

// The fitted lines of many curves of one colour on one layer: a polyline
// each, without a graph (and a legend item) per line.
class FitLines : public QCPLayerable {
 public:
  // The plot becomes the parent and deletes this object. It is not a graph, so clearGraphs leaves
  // it in place, and redrawCurves has to empty it by calling clear.
  FitLines(QCustomPlot* plot, const QString& layer, const QColor& colour)
      : QCPLayerable(plot, layer), colour_(colour) {}

  void clear() { values_.clear(); }
  // The levels set how values_ is cut into lines, so old values must be cleared before the levels
  // change. redrawCurves calls clear, then setPars, and fillColour adds values after that.
  void setPars(const std::vector<double>& pars) { pars_ = pars; }
  // Values at setPars' PAR levels.
  void add(const std::vector<double>& values) { values_.insert(values_.end(), values.begin(), values.end()); }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
    applyAntialiasingHint(painter, false, QCP::aePlottables);  // thousands of lines
  }
  // Keeps the lines inside the axes, so a zoomed view does not draw them across the labels and the
  // title.
  QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
  void draw(QCPPainter* painter) override {
    // The test on pars_ is needed for more than speed: with no levels the loop below would step by
    // zero and never end once there are values.
    if (pars_.empty() || values_.empty()) return;
    const QCPAxis* x = mParentPlot->xAxis;
    const QCPAxis* y = mParentPlot->yAxis;
    std::vector<double> px(pars_.size());
    for (size_t k = 0; k < pars_.size(); ++k) px[k] = x->coordToPixel(pars_[k]);
    // All segments in one call: thousands of polylines cost more in calls
    // than in pixels.
    QList<QLineF> segments;
    // Walks values_ one line at a time. With 41 levels and 82 values, first is 0 and then 41, and
    // at 82 the condition fails. A remainder shorter than a whole line would be ignored.
    for (size_t first = 0; first + pars_.size() <= values_.size(); first += pars_.size()) {
      QPointF last;
      bool have = false;
      for (size_t k = 0; k < pars_.size(); ++k) {
        const double v = values_[first + k];
        // A value that is not finite gets exactly kNoPixel, which fails the strict comparison on
        // the next line, so it breaks the line just as a point far off the plot does.
        const double py = std::isfinite(v) ? y->coordToPixel(v) : kNoPixel;
        const bool inside = py > -kNoPixel && py < kNoPixel;  // far outside, a pixel overflows: a gap
        const QPointF at(px[k], py);
        // A segment needs both of its ends inside. For a run of inside, outside, inside, inside,
        // just the last pair is joined, so the line never bridges a gap.
        if (inside && have) segments.append(QLineF(last, at));
        last = at;
        have = inside;
      }
    }
    painter->setPen(QPen(colour_, 0));  // one pixel, drawn without the stroker
    painter->drawLines(segments);
  }

 private:
  static constexpr double kNoPixel = 1e6;
  QColor colour_;
  std::vector<double> pars_;
  std::vector<double> values_;  // pars_.size() per line
};

// Leaving points out or putting them back, as one step to undo. The marks
// are the records' own: undone after a refill, they still find their records.
class LeftOutChange : public QUndoCommand {
 public:
  // Undo sets all the keys to the opposite of out, so they must all be in that opposite state when
  // the step is made. togglePoint passes a single point and putBackAll passes just the points that
  // are left out; a mixed list would not come back as it was.
  LeftOutChange(std::function<void(const std::vector<QByteArray>&, bool)> apply, std::vector<QByteArray> keys, bool out,
                const QString& text)
      : QUndoCommand(text), apply_(std::move(apply)), keys_(std::move(keys)), out_(out) {}
  void redo() override { apply_(keys_, out_); }
  void undo() override { apply_(keys_, !out_); }

 private:
  std::function<void(const std::vector<QByteArray>&, bool)> apply_;
  std::vector<QByteArray> keys_;
  bool out_;
};

// A curve's points whose legend entry also shows its fitted line: one entry
// per curve says both what the marks and what the line are.
class CurvePoints : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;
  // Stays NoPen when the curve has no usable fit; its legend entry then shows the mark alone.
  QPen fitPen = Qt::NoPen;

 protected:
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
    // The line is painted before the base class draws the mark, so the disc lies on top of it as
    // it does in the plot.
    if (fitPen.style() != Qt::NoPen) {
      painter->setPen(fitPen);
      painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
    }
    QCPGraph::drawLegendIcon(painter, rect);
  }
};

// table is kept by reference and read again on each reload, so it must outlive the window. Without
// a store the window makes one of its own as its child. The plots and the results view start
// without a parent and get one when they join the splitter and the tabs.
AnalysisWindow::AnalysisWindow(const download::ResultsTable& table, QWidget* parent, LeftOutStore* store,
                               const AnalysisChoices& choices)
    : QWidget(parent, Qt::Window),
      table_(table),
      data_(std::make_shared<download::DataSet>()),
      store_(store ? store : new LeftOutStore({}, this)),
      undo_(new QUndoStack(this)),
      curveList_(new QListWidget(this)),
      modelList_(new QComboBox(this)),
      intervalsBox_(new QCheckBox(this)),
      groupList_(new QComboBox(this)),
      tabs_(new QTabWidget(this)),
      curvePlot_(new QCustomPlot),
      residualPlot_(new QCustomPlot),
      resultsView_(new QTableView),
      results_(new FitResultsModel(this)),
      freePlot_(new FreePlot),
      exportResultsButton_(new QPushButton(this)),
      exportFigureButton_(new QPushButton(this)),
      status_(new QLabel(this)),
      saveDialog_(new QFileDialog(this)),
      fitProgress_(new QTimer(this)) {
  // Milliseconds between two updates of the progress text. The timer runs just while a worker
  // thread is fitting: refitAll starts it, and stopFitting or fitsArrived stops it.
  fitProgress_->setInterval(250);
  connect(fitProgress_, &QTimer::timeout, this, &AnalysisWindow::showFitProgress);
  setObjectName(QStringLiteral("AnalysisWindow"));
  setWindowTitle(titleText());
  setAccessibleName(titleText());
  resize(1280, 800);
  runSaveDialog = execDialog;
  runFigureDialog = execFigureDialog;

  curveList_->setObjectName(QStringLiteral("curveList"));
  curveList_->setUniformItemSizes(true);  // a full memory lists 16,384 curves
  curveList_->setAccessibleName(tr("曲线列表"));
  curveList_->setToolTip(tr("勾选的曲线参加作图和拟合"));
  auto* curveLabel = new QLabel(tr("曲线(&C):"), this);
  curveLabel->setBuddy(curveList_);

  modelList_->setObjectName(QStringLiteral("modelList"));
  modelList_->setAccessibleName(tr("拟合模型"));
  modelList_->addItem(tr("非直角双曲线 (nrh)"), int(Model::Nrh));
  modelList_->addItem(tr("直角双曲线 (rh)"), int(Model::Rh));
  modelList_->addItem(tr("指数模型 (exp)"), int(Model::Exp));
  modelList_->addItem(tr("叶子飘模型 (ye)"), int(Model::Ye));
  modelList_->addItem(tr("全部模型, 按 AICc 比较 (all)"), kAllEntry);
  modelList_->addItem(tr("各曲线 AICc 最小的模型 (best)"), kBestEntry);
  intervalsBox_->setObjectName(QStringLiteral("intervals"));
  intervalsBox_->setText(tr("95% 置信区间 (剖面似然)(&I)"));
  intervalsBox_->setAccessibleName(tr("置信区间"));
  intervalsBox_->setToolTip(tr("结果表中给出各参数的剖面似然 95% 置信区间, 拟合较慢"));
  auto* modelLabel = new QLabel(tr("模型(&M):"), this);
  modelLabel->setBuddy(modelList_);
  groupList_->setObjectName(QStringLiteral("groupList"));
  groupList_->setAccessibleName(tr("曲线分组"));
  groupList_->addItem(tr("按文件名"), int(analysis::Grouping::Name));
  groupList_->addItem(tr("按文件名和日期"), int(analysis::Grouping::NameDay));
  groupList_->setToolTip(tr("同名的测量按日期分成不同曲线, 一个季节重复使用同一文件名时选用"));
  auto* groupLabel = new QLabel(tr("分组(&U):"), this);
  groupLabel->setBuddy(groupList_);

  exportResultsButton_->setObjectName(QStringLiteral("exportResults"));
  exportResultsButton_->setText(tr("导出结果表(&R)…"));
  exportResultsButton_->setAccessibleName(tr("导出结果表"));
  exportResultsButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  exportResultsButton_->setToolTip(tr("把拟合结果存为 CSV 文件 (Ctrl+E)"));
  exportFigureButton_->setObjectName(QStringLiteral("exportFigure"));
  exportFigureButton_->setText(tr("导出图形(&G)…"));
  exportFigureButton_->setAccessibleName(tr("导出图形"));
  exportFigureButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  exportFigureButton_->setToolTip(tr("把当前图形存为 PNG、SVG 或 PDF 文件, 尺寸、分辨率和字号可选 (Ctrl+G)"));

  auto* side = new QVBoxLayout;
  side->addWidget(curveLabel);
  side->addWidget(curveList_, 1);
  side->addWidget(groupLabel);
  side->addWidget(groupList_);
  side->addWidget(modelLabel);
  side->addWidget(modelList_);
  side->addWidget(intervalsBox_);
  side->addSpacing(12);
  side->addWidget(exportResultsButton_);
  side->addWidget(exportFigureButton_);

  curvePlot_->setObjectName(QStringLiteral("curvePlot"));
  curvePlot_->setAccessibleName(tr("光响应曲线图"));
  curvePlot_->setMinimumSize(400, 260);
  curvePlot_->setMouseTracking(true);  // the tip naming the point under the pointer
  // The model's name above the plot, in the figure too.
  curvePlot_->plotLayout()->insertRow(0);
  // The row inserted above pushed the axes down to row 1, which leaves cell (0, 0) free for the
  // title.
  modelTitle_ = new QCPTextElement(curvePlot_, QString(), QFont(font().family(), 10));
  curvePlot_->plotLayout()->addElement(0, 0, modelTitle_);
  curvePlot_->xAxis->setLabel(axisLabel(Quantity::PAR));
  curvePlot_->yAxis->setLabel(axisLabel(Quantity::Pn));
  curvePlot_->legend->setVisible(true);
  // By default QCustomPlot would list each new graph. With this off, an entry appears just where
  // addToLegend is called, so the rings of left-out points and the graphs drawn by colour do not
  // fill the legend.
  curvePlot_->setAutoAddPlottableToLegend(false);
  // Many curves are drawn a colour to a layer of lines and one of points,
  // each with its own buffer: a click redraws only its colour's.
  // The selected curve's confidence band lies under everything else.
  curvePlot_->addLayer(QStringLiteral("band"), curvePlot_->layer(QStringLiteral("main")), QCustomPlot::limBelow);
  // Each new layer goes directly above the previous one. From the bottom the order is band, main,
  // the fits layers, then the points layers, so marks of any colour lie over the lines of every
  // colour. pointAt relies on a later colour lying higher.
  QCPLayer* below = curvePlot_->layer(QStringLiteral("main"));
  for (size_t c = 0; c < kCurveColourCount; ++c) {
    const QString name = QStringLiteral("fits%1").arg(c);
    curvePlot_->addLayer(name, below, QCustomPlot::limAbove);
    below = curvePlot_->layer(name);
    fitLayers_.push_back(below);
    fitLines_.push_back(new FitLines(curvePlot_, name, curveColour(c)));
  }
  for (size_t c = 0; c < kCurveColourCount; ++c) {
    const QString name = QStringLiteral("points%1").arg(c);
    curvePlot_->addLayer(name, below, QCustomPlot::limAbove);
    below = curvePlot_->layer(name);
    pointLayers_.push_back(below);
  }
  // Graphs go to the current layer unless told otherwise, so the graphs of the separate drawing
  // land on main while the band and the points by colour are moved with setLayer.
  curvePlot_->setCurrentLayer(QStringLiteral("main"));
  curvePlot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
  curvePlot_->legend->setBrush(QColor(255, 255, 255, 220));
  // Zero photosynthesis: where light compensation lies.
  auto* zero = new QCPItemStraightLine(curvePlot_);
  // A straight line item runs on past both of its points, so (0, 0) and (1, 0) mark the whole line
  // Pn = 0 at any pan or zoom.
  zero->point1->setCoords(0, 0);
  zero->point2->setCoords(1, 0);
  zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));

  resultsView_->setObjectName(QStringLiteral("resultsView"));
  resultsView_->setAccessibleName(tr("拟合结果表"));
  resultsView_->setModel(results_);
  installTableCopy(resultsView_);
  resultsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultsView_->setAlternatingRowColors(true);
  resultsView_->verticalHeader()->setVisible(false);
  resultsView_->horizontalHeader()->setAccessibleName(tr("拟合结果表表头"));
  resultsView_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  resultsView_->horizontalHeader()->setResizeContentsPrecision(200);  // of 16,384 rows, the first

  residualPlot_->setObjectName(QStringLiteral("residualPlot"));
  residualPlot_->setAccessibleName(tr("残差图"));
  residualPlot_->setMinimumHeight(150);
  residualPlot_->yAxis->ticker()->setTickCount(3);
  residualPlot_->xAxis->setLabel(axisLabel(Quantity::PAR));
  residualPlot_->yAxis->setLabel(tr("残差"));
  residualPlot_->plotLayout()->insertRow(0);
  residualTitle_ = new QCPTextElement(residualPlot_, QString(), QFont(font().family(), 9));
  residualPlot_->plotLayout()->addElement(0, 0, residualTitle_);
  auto* residualZero = new QCPItemStraightLine(residualPlot_);
  residualZero->point1->setCoords(0, 0);
  residualZero->point2->setCoords(1, 0);
  residualZero->setPen(QPen(Qt::gray, 1, Qt::DashLine));

  auto* split = new QSplitter(Qt::Vertical);
  split->setObjectName(QStringLiteral("curveSplit"));
  split->setAccessibleName(tr("图形与结果表"));
  split->addWidget(curvePlot_);
  split->addWidget(residualPlot_);
  split->addWidget(resultsView_);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);
  split->setSizes({440, 170, 150});
  freePlot_->setAccessibleName(tr("自由作图页"));
  tabs_->setObjectName(QStringLiteral("analysisTabs"));
  tabs_->setAccessibleName(tr("分析页"));
  tabs_->addTab(split, tr("光响应曲线(&1)"));
  tabs_->addTab(freePlot_, tr("自由作图(&2)"));

  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setAccessibleName(tr("状态"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  saveDialog_->setObjectName(QStringLiteral("analysisSaveDialog"));

  auto* body = new QHBoxLayout;
  body->addLayout(side);
  body->addWidget(tabs_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(makeMenus());
  layout->addLayout(body, 1);
  layout->addWidget(status_);
  curveList_->setMaximumWidth(240);
  modelList_->setMaximumWidth(240);

  connect(&table_, &QAbstractItemModel::modelReset, this, &AnalysisWindow::reload);
  connect(curveList_, &QListWidget::itemChanged, this, &AnalysisWindow::curveChecked);
  // Connected after the entries were added, because the first entry added to an empty combo box
  // becomes current and would have run this handler during construction.
  connect(modelList_, &QComboBox::currentIndexChanged, this, [this] {
    // Model entries carry the model's own number and the two comparison entries carry 100 and 101,
    // so a Model value must never reach those numbers.
    const int data = modelList_->currentData().toInt();
    if (data == kAllEntry || data == kBestEntry) setComparison(true, data == kBestEntry);
    else setModel(Model(data));
  });
  connect(intervalsBox_, &QCheckBox::toggled, this, &AnalysisWindow::setIntervals);
  connect(groupList_, &QComboBox::currentIndexChanged, this,
          [this] { setGrouping(analysis::Grouping(groupList_->currentData().toInt())); });
  connect(curveList_, &QListWidget::currentRowChanged, this, [this] { drawSelected(); });
  // Wheel and drag zoom and pan; a click in place leaves a point out or puts it back.
  curveNavigation_ = new PlotNavigation(curvePlot_);
  curveNavigation_->setHome([this] { setRanges(); });
  connect(curveNavigation_, &PlotNavigation::clicked, this,
          [this](QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers) {
            size_t curve = 0, point = 0;
            if (button == Qt::LeftButton && pointAt(pos, &curve, &point)) togglePoint(curve, point);
          });
  // The residuals share the PAR axis of the curves.
  connect(curvePlot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
    // The link goes one way: panning or zooming the residuals leaves the curves alone. The queued
    // replot lets several range changes in one turn of the event loop end in a single drawing.
    if (residualPlot_->xAxis->range() == r) return;
    residualPlot_->xAxis->setRange(r);
    residualPlot_->replot(QCustomPlot::rpQueuedReplot);
  });
  auto* residualNavigation = new PlotNavigation(residualPlot_);
  // drawSelected sets both residual ranges again, PAR from the curve plot and the height from the
  // residuals, so it also serves as the way back from a zoom.
  residualNavigation->setHome([this] { drawSelected(); });
  connect(curvePlot_, &QCustomPlot::mouseMove, this, &AnalysisWindow::plotHovered);
  connect(store_, &LeftOutStore::troubleChanged, this, [this](const QString& why) {
    // An empty text brings no message, so whatever the status line shows at that moment stays.
    if (!why.isEmpty()) say(tr("排除的点不能存入测量数据库, 只保留到程序退出: ") + why);
  });
  connect(exportResultsButton_, &QPushButton::clicked, this, &AnalysisWindow::exportResultsClicked);
  connect(exportFigureButton_, &QPushButton::clicked, this, &AnalysisWindow::exportFigureClicked);
  // Before the first fit: the kept choices cost no second one.
  model_ = choices.model;
  // The members are set directly rather than through setModel and the other setters, which would
  // each fit and emit choicesChanged before reload has built any curves.
  compare_ = choices.compare;
  bestOnly_ = choices.bestOnly;
  intervals_ = choices.intervals;
  grouping_ = choices.grouping;
  {
    // The handlers are already connected, so the boxes are brought in line with their signals
    // blocked. Otherwise restoring the choices would look like the user changing them.
    const QSignalBlocker a(modelList_), b(intervalsBox_), c(groupList_);
    modelList_->setCurrentIndex(modelList_->findData(compare_ ? (bestOnly_ ? kBestEntry : kAllEntry) : int(model_)));
    intervalsBox_->setChecked(intervals_);
    groupList_->setCurrentIndex(groupList_->findData(int(grouping_)));
  }
  reload();
}

// The worker uses this window and its job, so it has to be joined before the members go.
// Destroying a std::thread that is still joinable would also end the program.
AnalysisWindow::~AnalysisWindow() { stopFitting(); }

QMenuBar* AnalysisWindow::makeMenus() {
  auto* bar = new QMenuBar(this);
  bar->setAccessibleName(tr("菜单"));
  QMenu* edit = bar->addMenu(tr("编辑(&E)"));
  // Actions made by the undo stack enable and disable themselves and append the text of the step
  // they would act on, so nothing here has to keep them up to date.
  QAction* undo = undo_->createUndoAction(this, tr("撤销"));
  undo->setObjectName(QStringLiteral("undo"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = undo_->createRedoAction(this, tr("重做"));
  redo->setObjectName(QStringLiteral("redo"));
  redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  // One action serves both the menu and the curve list, so drawSelected enables or disables both
  // at once. It has to exist before the constructor calls reload, because that leads to
  // drawSelected.
  putBackAction_ = new QAction(tr("所选曲线的点全部参加拟合(&P)"), this);
  putBackAction_->setObjectName(QStringLiteral("putBackAll"));
  putBackAction_->setToolTip(tr("把所选曲线中不参加拟合的点全部放回"));
  connect(putBackAction_, &QAction::triggered, this, [this] {
    if (selectedCurve() >= 0) putBackAll(size_t(selectedCurve()));
  });
  for (QAction* a : {undo, redo}) addAction(a);  // the shortcuts work anywhere in the window
  edit->addAction(undo);
  edit->addAction(redo);
  edit->addSeparator();
  edit->addAction(putBackAction_);
  // The same on the curve list's context menu.
  curveList_->setContextMenuPolicy(Qt::ActionsContextMenu);
  curveList_->addAction(putBackAction_);
  return bar;
}

// Turns the masks per curve back into one flag per table row. If a curve's rows are 4, 5 and 7 and
// its second point is left out, just flag 5 is set by it. Rows that belong to no curve stay false.
analysis::PointMask AnalysisWindow::leftOutRows() const {
  analysis::PointMask out(data_ ? data_->rows.size() : 0, false);
  for (size_t i = 0; i < curves_.size() && i < excluded_.size(); ++i)
    for (size_t p = 0; p < curves_[i].rows.size() && p < excluded_[i].size(); ++p)
      if (curves_[i].rows[p] < out.size()) out[curves_[i].rows[p]] = excluded_[i][p];
  return out;
}

void AnalysisWindow::reload() {
  // Read before the list is cleared. The selection is kept by row number, not by name, so after a
  // refill it may stand on a different curve.
  const int selected = selectedCurve();
  // A new object is filled instead of overwriting the old one, since the old one was also handed
  // to freePlot_.
  auto data = std::make_shared<download::DataSet>(table_.dataSet());
  curves_ = analysis::lightCurves(*data, grouping_);
  data_ = std::move(data);
  // Row numbers are worthless after a refill, so the lookup from key to row is dropped. applyMarks
  // builds it again when the first mark is made.
  rowOfKey_.clear();
  pointOfRow_.assign(data_->rows.size(), PointRef{});
  const std::vector<bool> rowOut = store_->leftOutRows(table_);
  excluded_.assign(curves_.size(), analysis::PointMask());
  for (size_t i = 0; i < curves_.size(); ++i) {
    const analysis::LightCurve& c = curves_[i];
    excluded_[i].assign(c.points.size(), false);
    for (size_t p = 0; p < c.points.size(); ++p) {
      // Records the way back from a table row to its curve and point, which applyMarks needs
      // because its marks are named by record. Rows outside all curves keep the default reference.
      pointOfRow_[c.rows[p]] = {i, p};
      // The store's flags may be fewer than the rows; a row without a flag takes part in the fit.
      excluded_[i][p] = c.rows[p] < rowOut.size() && rowOut[c.rows[p]];
    }
  }
  // Each refill shows all curves again, in step with the checked boxes set below. Choices of
  // hidden curves are not carried over, as the indexes may now mean other curves.
  shown_.assign(curves_.size(), true);
  undrawable_.clear();
  for (const analysis::LightCurve& c : curves_) undrawable_.push_back(undrawableReason(c));
  {
    // The signals would reach curveChecked and drawSelected while fits_ still belongs to the
    // previous curves, so they stay blocked until the list is complete and a row is selected.
    const QSignalBlocker block(curveList_);
    curveList_->clear();
    for (size_t i = 0; i < curves_.size(); ++i) {
      QString text = QStringLiteral("%1 (%2)").arg(curves_[i].label()).arg(curves_[i].points.size());
      if (!undrawable_[i].isEmpty()) text += QLatin1Char(' ') + undrawable_[i];
      // Made whole before it joins the list: one insertion each, no change signals.
      auto* item = new QListWidgetItem(text);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
      item->setForeground(curveColour(i));
      item->setData(Qt::AccessibleTextRole, item->text());
      if (!undrawable_[i].isEmpty()) item->setToolTip(undrawable_[i]);
      curveList_->addItem(item);
    }
    // A selection beyond the new end moves to the last curve and none becomes the first: with 3
    // curves, 5 gives 2 and -1 gives 0. The test for empty is needed because clamp requires its
    // upper bound not to lie below its lower one.
    if (!curves_.empty()) curveList_->setCurrentRow(std::clamp(selected, 0, int(curves_.size()) - 1));
  }
  freePlot_->setDataSet(data_);
  freePlot_->setCurves(curveOfRows(*data_, curves_), shown_);
  // Said before the fits: if they go to a thread, the progress text takes its place and
  // fitsArrived says this again at the end.
  sayWhatIsShown();
  refitAll();
}

void AnalysisWindow::sayWhatIsShown() {
  const bool open = data_->mode == download::PathMode::OpenPath;
  if (!table_.filled()) say(tr("表格中还没有数据。"));
  else
    say(tr("%1表格: %2 条曲线, %3 个测量")
            .arg(open ? tr("开路") : tr("闭路"))
            .arg(curves_.size())
            .arg(data_->rows.size()) +
        undrawnText());
}

QString AnalysisWindow::undrawnText() const {
  const auto n =
      std::count_if(undrawable_.begin(), undrawable_.end(), [](const QString& why) { return !why.isEmpty(); });
  if (n == 0) return {};
  return tr("；%1 条曲线含超出范围的值, 未作图 (见曲线列表)。").arg(n);
}

void AnalysisWindow::setModel(Model m) {
  // Callers other than the combo box come here too, so the box is made to follow without its
  // signal calling back into this method. When the box itself was the caller, it already matches.
  if (modelList_->currentData().toInt() != int(m)) {
    const QSignalBlocker block(modelList_);
    modelList_->setCurrentIndex(modelList_->findData(int(m)));
  }
  // Picking the current model again costs no fit, unless a comparison was on: then model_ may be
  // the same but the results are not.
  if (m == model_ && !compare_) return;
  model_ = m;
  compare_ = false;
  refitAll();
  Q_EMIT choicesChanged();
}

void AnalysisWindow::setComparison(bool compare, bool bestOnly) {
  // model_ is left untouched by a comparison, so switching it off returns to the model that was
  // chosen last.
  if (!compare) {
    setModel(model_);
    return;
  }
  const int data = bestOnly ? kBestEntry : kAllEntry;
  if (modelList_->currentData().toInt() != data) {
    const QSignalBlocker block(modelList_);
    modelList_->setCurrentIndex(modelList_->findData(data));
  }
  // A change between all and best alone also fits again, because fitOne keeps just the best row in
  // one case and the others are no longer there to show.
  if (compare_ && bestOnly_ == bestOnly) return;
  compare_ = true;
  bestOnly_ = bestOnly;
  refitAll();
  Q_EMIT choicesChanged();
}

void AnalysisWindow::setIntervals(bool on) {
  if (intervalsBox_->isChecked() != on) {
    const QSignalBlocker block(intervalsBox_);
    intervalsBox_->setChecked(on);
  }
  if (on == intervals_) return;
  intervals_ = on;
  refitAll();
  Q_EMIT choicesChanged();
}

namespace {

// Both users fill this by position, as model, compare, bestOnly, intervals. Reordering the three
// bools would still compile and silently swap their meaning.
struct FitSettings {
  Model model = Model::Nrh;
  bool compare = false, bestOnly = false, intervals = false;
};

// One curve's fit as the window draws it, and its rows when models are compared.
std::pair<analysis::FitResult, std::vector<analysis::CurveFit>> fitOne(const analysis::LightCurve& c,
                                                                       const analysis::PointMask& excluded,
                                                                       const FitSettings& s,
                                                                       const analysis::StopAsked& stop = {}) {
  const auto fitWith = [&](Model m) {
    analysis::FitResult f = analysis::fitLightCurve(c.points, m, excluded, stop);
    if (s.intervals) analysis::profileIntervals(c.points, excluded, f, stop);
    return f;
  };
  // The second part stays empty for a single model; showResults then builds the row from fits_
  // instead of compared_.
  if (!s.compare) return {fitWith(s.model), {}};
  std::vector<analysis::CurveFit> rows;
  for (Model m : analysis::kAllModels) rows.push_back({c, fitWith(m)});
  analysis::compareModels(rows);
  // The plot draws the best, or the first model's when none has numbers.
  const auto best = std::find_if(rows.begin(), rows.end(), [](const analysis::CurveFit& cf) { return cf.best; });
  // Copied out of rows before they are cut down or moved. Falling back to the front row means
  // kAllModels must hold at least one model.
  analysis::FitResult drawn = (best != rows.end() ? *best : rows.front()).fit;
  // The braces copy the chosen row before the vector is replaced, so best still points into the
  // old contents when it is read. It must not be used after this.
  if (s.bestOnly) rows = {best != rows.end() ? *best : rows.front()};
  return {std::move(drawn), std::move(rows)};
}

// Fits cost about this many microseconds each, a profile interval about as
// much as this many fits: work beyond kFitsOnGuiThread goes to a thread of
// its own, so the window never stands still for long.
constexpr double kIntervalCost = 25;
constexpr double kFitsOnGuiThread = 1000;

}  // namespace

// Every curve fitted on a thread of its own: the inputs are copies, the
// results are read on the GUI thread once done is set.
struct AnalysisWindow::FitJob {
  // Tells this job from later ones. A call queued by a job that has since been stopped carries the
  // old number and is ignored by fitsArrived.
  quint64 generation = 0;
  FitSettings settings;
  std::vector<analysis::LightCurve> curves;
  std::vector<analysis::PointMask> excluded;
  // These and compared are sized and written by the worker, without a lock. The GUI thread may
  // touch them just after joining it; while it runs, stop and fitted are the shared values.
  std::vector<analysis::FitResult> fits;
  std::vector<std::vector<analysis::CurveFit>> compared;
  std::atomic<bool> stop{false};
  std::atomic<size_t> fitted{0};
  std::thread thread;
};

// Fits one curve on the calling thread without a way to stop it. fits_ and compared_ must already
// have the size of curves_, which refitAll sees to.
void AnalysisWindow::fitCurve(size_t i) {
  auto [drawn, rows] = fitOne(curves_[i], excluded_[i], {model_, compare_, bestOnly_, intervals_});
  fits_[i] = std::move(drawn);
  compared_[i] = std::move(rows);
}

void AnalysisWindow::stopFitting() {
  if (!job_) return;
  // The flag is tested between curves and is also passed into the fits, so the join waits for the
  // worker to notice it. Freeing the job before the join would take the data from under the
  // running thread.
  job_->stop = true;
  if (job_->thread.joinable()) job_->thread.join();
  job_.reset();
  fitProgress_->stop();
}

void AnalysisWindow::refitAll() {
  stopFitting();
  // Sized before anything is fitted, because the plots and the selection read these by curve index
  // even while the worker still has nothing to deliver.
  fits_.assign(curves_.size(), analysis::FitResult{});
  compared_.assign(curves_.size(), {});
  const double cost =
      double(curves_.size()) * (compare_ ? std::size(analysis::kAllModels) : 1) * (intervals_ ? kIntervalCost : 1);
  // One curve with one model costs 1, or 25 with intervals. Without intervals 1000 curves are
  // still fitted here and 1001 go to a thread; with intervals the last count fitted here is 40 (40
  // * 25 = 1000), and 41 cost 1025.
  if (cost <= kFitsOnGuiThread) {
    for (size_t i = 0; i < curves_.size(); ++i) fitCurve(i);
    showResults();
    redrawCurves();
    return;
  }
  job_ = std::make_unique<FitJob>();
  // The thread keeps this reference. It stays valid because job_ is released just after a join, in
  // stopFitting and in fitsArrived.
  FitJob& job = *job_;
  job.generation = ++fitGeneration_;
  job.settings = {model_, compare_, bestOnly_, intervals_};
  // Copies, so that points can be left out or put back in the window while the worker reads its
  // own state of them.
  job.curves = curves_;
  job.excluded = excluded_;
  // Marks the curves fitted again on the GUI thread while this job runs; the worker's results for
  // them come from older masks.
  refittedDuringJob_.assign(curves_.size(), false);
  job.thread = std::thread([this, &job] {
    job.fits.resize(job.curves.size());
    job.compared.resize(job.curves.size());
    const analysis::StopAsked stop = [&job] { return job.stop.load(std::memory_order_relaxed); };
    for (size_t i = 0; i < job.curves.size() && !job.stop; ++i) {
      auto [drawn, rows] = fitOne(job.curves[i], job.excluded[i], job.settings, stop);
      job.fits[i] = std::move(drawn);
      job.compared[i] = std::move(rows);
      // Used for the progress text alone, so relaxed order is enough: the results themselves are
      // handed over by the join.
      job.fitted.store(i + 1, std::memory_order_relaxed);
    }
    if (job.stop) return;
    // Taken by value, because the job may be gone by the time the queued call runs. With this as
    // the context object, Qt drops the call if the window has been destroyed.
    const quint64 generation = job.generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { fitsArrived(generation); }, Qt::QueuedConnection);
  });
  exportResultsButton_->setEnabled(false);
  // job_ is already set, so this empties the table, and the plots below are drawn without the
  // results that are still to come.
  showResults();
  redrawCurves();
  showFitProgress();
  fitProgress_->start();
}

void AnalysisWindow::showFitProgress() {
  if (!job_) return;
  say(tr("正在拟合: %1 / %2 条曲线 …").arg(job_->fitted.load()).arg(job_->curves.size()));
}

void AnalysisWindow::fitsArrived(quint64 generation) {
  // If job 3 is stopped while its call is still queued and job 4 starts, the call arrives with 3,
  // does not match 4, and is dropped. It also finds no job at all when waitForFits has already
  // delivered the results.
  if (!job_ || job_->generation != generation) return;
  // Posting the call was the worker's last step, so this join does not hold up the window. It also
  // makes the worker's writes visible here.
  if (job_->thread.joinable()) job_->thread.join();
  // The job's curves still match curves_ one to one, since reload ends in refitAll, which stops a
  // running job before new fits begin.
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (refittedDuringJob_[i]) continue;  // left out or put back meanwhile: fitted since
    fits_[i] = std::move(job_->fits[i]);
    compared_[i] = std::move(job_->compared[i]);
  }
  job_.reset();
  fitProgress_->stop();
  exportResultsButton_->setEnabled(true);
  showResults();
  redrawCurves();
  sayWhatIsShown();
}

bool AnalysisWindow::fitting() const { return job_ != nullptr; }

void AnalysisWindow::waitForFits() {
  if (!job_) return;
  // Blocks the window until every curve is fitted, then delivers the results directly instead of
  // waiting for the event loop. The call the worker queued comes later and finds no job.
  if (job_->thread.joinable()) job_->thread.join();
  fitsArrived(job_->generation);
}

void AnalysisWindow::refit(size_t curve) {
  fitCurve(curve);
  if (job_) {
    // Keeps fitsArrived from putting the worker's result, made with the old mask, over the one
    // just fitted. The results table is left alone here because it stays empty until the job ends.
    refittedDuringJob_[curve] = true;
    redrawCurve(curve);
    if (int(curve) == selectedCurve()) drawSelected();
    return;
  }
  // In a comparison a curve may have several rows, so the whole table is rebuilt. With one model a
  // shown curve has exactly one row, which can be replaced in place; a hidden curve has none.
  if (compare_) showResults();
  else if (shown_[curve]) results_->setFit(resultsRow(curve), resultRow(curve));
  redrawCurve(curve);
  // When drawing by colour, redrawCurve can finish without touching the band and the residuals, so
  // the selected curve's are renewed here.
  if (int(curve) == selectedCurve()) drawSelected();
}

analysis::CurveFit AnalysisWindow::resultRow(size_t curve) const {
  analysis::CurveFit row{curves_[curve], fits_[curve]};
  row.leftOut = analysis::leftOutLabels(*data_, curves_[curve], excluded_[curve]);
  return row;
}

size_t AnalysisWindow::resultsRow(size_t curve) const {
  // Counts the shown curves before this one, which is its row when a single model is fitted. With
  // curves 0, 2 and 3 shown, curve 3 is in row 2. The curve's own flag is not counted, so the
  // answer is the same before and after it is switched.
  return size_t(std::count(shown_.begin(), shown_.begin() + std::ptrdiff_t(curve), true));
}

void AnalysisWindow::showResults() {
  std::vector<analysis::CurveFit> rows;
  if (job_) {  // the table waits for every curve's fit
    results_->setFits({});
    return;
  }
  for (size_t i = 0; i < curves_.size(); ++i)
    if (!shown_[i]) continue;
    else if (compare_) {
      const QString leftOut = analysis::leftOutLabels(*data_, curves_[i], excluded_[i]);
      // Each row is taken as a copy: compared_ has to stay whole, as the table is built from it
      // again when a curve is hidden or shown.
      for (analysis::CurveFit row : compared_[i]) {
        row.leftOut = leftOut;
        rows.push_back(std::move(row));
      }
    } else {
      rows.push_back(resultRow(i));
    }
  results_->setFits(std::move(rows));
}

size_t AnalysisWindow::drawnExtents(double* parMax, double* pnMin, double* pnMax) const {
  // The limits start at 0, so zero is always within them: Pn values from 3 to 22 give 0 to 22.
  // Points left out of the fit count as well, so leaving one out does not move the scale.
  size_t drawn = 0;
  *parMax = 0, *pnMin = 0, *pnMax = 0;
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (!shown_[i] || !undrawable_[i].isEmpty()) continue;
    ++drawn;
    for (const analysis::LightPoint& pt : curves_[i].points) {
      if (!std::isfinite(pt.par) || !std::isfinite(pt.pn)) continue;
      *parMax = std::max(*parMax, pt.par);
      *pnMin = std::min(*pnMin, pt.pn);
      *pnMax = std::max(*pnMax, pt.pn);
    }
  }
  return drawn;
}

void AnalysisWindow::setRanges() {
  if (curveNavigation_ && curveNavigation_->navigated()) return;  // the user's zoom holds
  // A margin of 4% of PAR and 6% of Pn, with a least span so an empty plot still has a range. For
  // PAR up to 2000 the axis runs from -80 to 2080; for Pn from -2 to 28 the margin is 1.8, giving
  // -3.8 to 29.8.
  const double padX = std::max(parMax_, 100.0) * 0.04, padY = std::max(pnMax_ - pnMin_, 1.0) * 0.06;
  curvePlot_->xAxis->setRange(-padX, std::max(parMax_, 100.0) + padX);
  curvePlot_->yAxis->setRange(pnMin_ - padY, pnMax_ + padY);
}

void AnalysisWindow::fillColour(size_t c) {
  QVector<QCPGraphData> in, out;
  std::vector<double> line(pars_.size());
  fitLines_[c]->clear();
  // Takes each curve of this colour, as colours repeat every kCurveColourCount curves. All of them
  // share two graphs and one FitLines, so changing one curve means filling its colour anew.
  for (size_t i = c; i < curves_.size(); i += kCurveColourCount) {
    if (!shown_[i] || !undrawable_[i].isEmpty()) continue;
    const analysis::LightCurve& curve = curves_[i];
    for (size_t p = 0; p < curve.points.size(); ++p) {
      const analysis::LightPoint& pt = curve.points[p];
      if (std::isfinite(pt.par) && std::isfinite(pt.pn))
        (excluded_[i][p] ? out : in).append(QCPGraphData(pt.par, pt.pn));
    }
    const analysis::FitResult& f = fits_[i];
    // The points were added above and stay; just the line is missing for a curve without a usable
    // fit.
    if (!f.hasNumbers()) continue;
    for (size_t k = 0; k < pars_.size(); ++k) line[k] = analysis::netRate(f.model, f.estimate, pars_[k]);
    fitLines_[c]->add(line);
  }
  // The index works because redrawCurves, after clearing all graphs, adds a pair per colour in
  // order, and drawSelected adds the band after them. Graphs added before the pairs would shift
  // it. The false says that the data is unsorted, so QCustomPlot sorts it by PAR.
  curvePlot_->graph(int(2 * c))->data()->set(in, false);
  curvePlot_->graph(int(2 * c + 1))->data()->set(out, false);
}

void AnalysisWindow::redrawCurves() {
  curvePlot_->clearGraphs();
  // clearGraphs has just deleted the band's graphs too. Without this, drawSelected would pass
  // dangling pointers to removeGraph.
  bandLow_ = bandHigh_ = nullptr;
  for (FitLines* f : fitLines_) f->clear();
  const size_t drawnCount = drawnExtents(&parMax_, &pnMin_, &pnMax_);
  // Counts the curves really drawn, not those in the list: 40 get graphs of their own, and with 41
  // the plot changes to drawing by colour.
  const bool separate = drawnCount <= kCurvesWithLegend;
  curvePlot_->legend->setVisible(separate);

  // Every fitted line over the same PAR levels, from 0 a little past the brightest point.
  const int steps = separate ? kFitLinePoints : kFitLinePointsMany;
  // With the brightest point at 2000 the lines end at 2100. That is 200 steps of 10.5 for a few
  // curves and 40 steps of 52.5 for many. The least value of 1 keeps the levels apart when there
  // are no points.
  const double top = std::max(parMax_, 1.0) * 1.05;
  pars_.assign(size_t(steps) + 1, 0);
  for (int k = 0; k <= steps; ++k) pars_[size_t(k)] = top * k / steps;
  for (FitLines* f : fitLines_) f->setPars(pars_);
  // pointAt reads this to know which point lies on top, and redrawCurve to know whether it can
  // renew a single colour.
  drawnByColour_ = !separate;
  // A buffer each (the plot's size) only while they are drawn by colour.
  for (const auto* layers : {&fitLayers_, &pointLayers_})
    for (QCPLayer* l : *layers) l->setMode(separate ? QCPLayer::lmLogical : QCPLayer::lmBuffered);

  if (!separate) {
    // Points in and out of the fit: a pair of graphs per colour.
    for (size_t c = 0; c < kCurveColourCount; ++c) {
      const QColor colour = curveColour(c);
      QCPGraph* points = curvePlot_->addGraph();
      QCPGraph* left = curvePlot_->addGraph();
      for (QCPGraph* g : {points, left}) {
        g->setLayer(pointLayers_[c]);
        g->setLineStyle(QCPGraph::lsNone);
        g->setAntialiasedScatters(false);
      }
      // Thousands of points: each a copy of one ready-drawn disc or ring.
      points->setScatterStyle(QCPScatterStyle(markPixmap(colour, true)));
      left->setScatterStyle(QCPScatterStyle(markPixmap(colour, false)));
      fillColour(c);
    }
    setRanges();
    showModelTitle();
    drawSelected();
    return;
  }

  // A few curves: a pair of graphs each, and each line a graph of its own, antialiased.
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (!shown_[i] || !undrawable_[i].isEmpty()) continue;
    const QColor colour = curveColour(i);
    const analysis::LightCurve& c = curves_[i];
    QVector<QCPGraphData> in, out;
    for (size_t p = 0; p < c.points.size(); ++p) {
      const analysis::LightPoint& pt = c.points[p];
      if (std::isfinite(pt.par) && std::isfinite(pt.pn))
        (excluded_[i][p] ? out : in).append(QCPGraphData(pt.par, pt.pn));
    }
    // The constructor registers the graph with the plot of these axes, which takes ownership, so
    // clearGraphs removes it like those made by addGraph.
    auto* points = new CurvePoints(curvePlot_->xAxis, curvePlot_->yAxis);
    points->setLineStyle(QCPGraph::lsNone);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 8));
    if (fits_[i].hasNumbers()) points->fitPen = QPen(colour, 2);
    points->data()->set(in, false);
    QCPGraph* left = curvePlot_->addGraph();
    left->setLineStyle(QCPGraph::lsNone);
    left->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour, 1.5), Qt::white, 8));
    left->data()->set(out, false);
    points->setName(c.label());
    points->addToLegend();
    if (!fits_[i].hasNumbers()) continue;
    QCPGraph* fitted = curvePlot_->addGraph();
    fitted->setPen(QPen(colour, 2));
    for (const double par : pars_) fitted->addData(par, analysis::netRate(fits_[i].model, fits_[i].estimate, par));
    if (compare_)
      fitted->setName(tr("%1 拟合 (%2)").arg(c.label(), QString::fromUtf8(analysis::modelName(fits_[i].model))));
    else fitted->setName(tr("%1 拟合").arg(c.label()));
  }
  // The marks' meaning, once, when a point is left out.
  const bool anyLeftOut = std::any_of(excluded_.begin(), excluded_.end(), [](const analysis::PointMask& m) {
    return std::find(m.begin(), m.end(), true) != m.end();
  });
  if (anyLeftOut) {
    // This graph holds no data and draws nothing on the plot; it exists for its legend entry.
    QCPGraph* key = curvePlot_->addGraph();
    key->setLineStyle(QCPGraph::lsNone);
    key->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::darkGray, 1.5), Qt::white, 8));
    key->setName(tr("空心: 不参加拟合的点"));
    key->addToLegend();
  }
  setRanges();
  showModelTitle();
  drawSelected();
}

void AnalysisWindow::showModelTitle() {
  QString text;
  if (compare_) text = bestOnly_ ? tr("各曲线 AICc 最小的模型") : tr("各曲线 AICc 最小的模型 (全部模型已比较)");
  else text = modelList_->itemText(modelList_->findData(int(model_)));
  if (intervals_) text += tr(", 95% 置信区间");
  modelTitle_->setText(text);
}

// The selected curve's confidence band on the curve plot and its residuals
// below; then both plots are drawn again.
void AnalysisWindow::drawSelected() {
  // The old band has to go first, as a change of selection gets here without clearGraphs. The
  // pointers are then reset because the selected curve may have no band.
  if (bandLow_) curvePlot_->removeGraph(bandLow_);
  if (bandHigh_) curvePlot_->removeGraph(bandHigh_);
  bandLow_ = bandHigh_ = nullptr;
  residualPlot_->clearGraphs();
  const int sel = selectedCurve();
  putBackAction_->setEnabled(sel >= 0);
  // A curve that is selected but unchecked or out of range gets neither band nor residuals. f
  // stays null then, so the tests below check it before use.
  const bool drawn = sel >= 0 && shown_[size_t(sel)] && undrawable_[size_t(sel)].isEmpty();
  const analysis::FitResult* f = drawn ? &fits_[size_t(sel)] : nullptr;
  if (f && f->hasNumbers()) {
    const QColor colour = curveColour(size_t(sel));
    QColor fill = colour;
    fill.setAlpha(50);
    bandLow_ = curvePlot_->addGraph();
    bandHigh_ = curvePlot_->addGraph();
    for (QCPGraph* g : {bandLow_, bandHigh_}) {
      g->setLayer(QStringLiteral("band"));
      g->setPen(QPen(fill, 1));
    }
    bandHigh_->setBrush(fill);
    // The fill belongs to the upper graph and reaches to the lower one, which must therefore exist
    // already. Without this link the brush would fill down to the zero line.
    bandHigh_->setChannelFillGraph(bandLow_);
    for (const double par : pars_) {
      const analysis::BandPoint b = analysis::confidenceBand(*f, par);
      bandLow_->addData(par, b.low);
      bandHigh_->addData(par, b.high);
    }
    bandHigh_->setName(tr("95% 置信带 (所选曲线)"));
    if (curvePlot_->legend->visible()) bandHigh_->addToLegend();
  }
  // Residuals: measured minus fitted, hollow where left out.
  if (drawn) {
    const size_t i = size_t(sel);
    const QColor colour = curveColour(i);
    QCPGraph* in = residualPlot_->addGraph();
    QCPGraph* out = residualPlot_->addGraph();
    for (QCPGraph* g : {in, out}) g->setLineStyle(QCPGraph::lsNone);
    in->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 7));
    out->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour, 1.5), Qt::white, 7));
    double top = 0;
    if (f && f->hasNumbers())
      for (size_t p = 0; p < curves_[i].points.size(); ++p) {
        const analysis::LightPoint& pt = curves_[i].points[p];
        // Points left out are compared with the same curve although they had no part in it, so the
        // plot shows how far off they lie.
        const double r = pt.pn - analysis::netRate(f->model, f->estimate, pt.par);
        if (!std::isfinite(pt.par) || !std::isfinite(r)) continue;
        (excluded_[i][p] ? out : in)->addData(pt.par, r);
        top = std::max(top, std::abs(r));
      }
    residualPlot_->xAxis->setRange(curvePlot_->xAxis->range());
    // Symmetric about zero with 30% to spare: a largest residual of 2 gives -2.6 to 2.6. Below 0.5
    // the range stays at -0.65 to 0.65, so that tiny residuals are not blown up to look large.
    residualPlot_->yAxis->setRange(-std::max(top, 0.5) * 1.3, std::max(top, 0.5) * 1.3);
    residualTitle_->setText(f && f->hasNumbers() ? tr("残差 (umol/m2/s): %1").arg(curves_[i].label())
                                                 : tr("残差: %1 (无拟合)").arg(curves_[i].label()));
  } else {
    residualTitle_->setText(tr("残差: 在曲线列表中选择一条曲线"));
  }
  curvePlot_->replot();
  residualPlot_->replot();
}

void AnalysisWindow::redrawCurve(size_t curve) {
  double parMax = 0, pnMin = 0, pnMax = 0;
  const size_t drawnCount = drawnExtents(&parMax, &pnMin, &pnMax);
  // Drawn by colour before and after, over the same PAR levels: only the
  // curve's colour changes, and unless the scale moves only its layers are drawn again.
  if (!drawnByColour_ || drawnCount <= kCurvesWithLegend || parMax != parMax_) {
    // A full redraw covers each change of manner, such as going from 41 drawn curves to 40. It is
    // also needed when the largest PAR changes, because the levels under all the fitted lines come
    // from it.
    redrawCurves();
    return;
  }
  const size_t c = curve % kCurveColourCount;
  fillColour(c);
  if (pnMin != pnMin_ || pnMax != pnMax_) {
    // Stored before setRanges, which reads these members. When the Pn axis moves, every layer's
    // picture is out of date, so the whole plot is drawn again.
    pnMin_ = pnMin;
    pnMax_ = pnMax;
    setRanges();
    curvePlot_->replot();
    return;
  }
  // Drawing a layer alone works because redrawCurves gave these layers buffers of their own in
  // this mode.
  fitLayers_[c]->replot();
  pointLayers_[c]->replot();
}

bool AnalysisWindow::isExcluded(size_t curve, size_t point) const {
  return curve < excluded_.size() && point < excluded_[curve].size() && excluded_[curve][point];
}

void AnalysisWindow::setGrouping(analysis::Grouping g) {
  if (groupList_->currentData().toInt() != int(g)) {
    const QSignalBlocker block(groupList_);
    groupList_->setCurrentIndex(groupList_->findData(int(g)));
  }
  if (g == grouping_) return;
  grouping_ = g;
  // Another grouping makes other curves, so a refit is not enough: the masks, the list and the row
  // lookup all have to be rebuilt, and all curves are shown again.
  reload();
  Q_EMIT choicesChanged();
}

// The pointer leads into data_ and is good until the next reload replaces it, so callers use it at
// once. Indexes out of range give null.
const download::Measurement* AnalysisWindow::measurementOf(size_t curve, size_t point) const {
  if (curve >= curves_.size() || point >= curves_[curve].rows.size()) return nullptr;
  const size_t row = curves_[curve].rows[point];
  return row < data_->rows.size() ? &data_->rows[row] : nullptr;
}

QString AnalysisWindow::pointText(size_t curve, size_t point) const {
  const download::Measurement* m = measurementOf(curve, point);
  return m ? pointSummary(*m) : QString();
}

int AnalysisWindow::selectedCurve() const {
  const int row = curveList_->currentRow();
  return row >= 0 && size_t(row) < curves_.size() ? row : -1;
}

void AnalysisWindow::togglePoint(size_t curve, size_t point) {
  if (!(curve < curves_.size() && point < curves_[curve].points.size())) return;
  const bool out = !excluded_[curve][point];
  const QString text = pointText(curve, point);
  // The mask is not changed here. It changes in applyMarks, which the undo step runs, so that
  // doing, undoing and redoing take the same path.
  pushMarks({LeftOutStore::keyOf(table_, curves_[curve].rows[point])}, out,
            out ? tr("排除 %1").arg(text) : tr("恢复 %1").arg(text));
}

void AnalysisWindow::putBackAll(size_t curve) {
  if (curve >= curves_.size()) return;
  std::vector<QByteArray> keys;
  // Collects just the points that are left out, so one undo leaves out exactly these again.
  for (size_t p = 0; p < excluded_[curve].size(); ++p)
    if (excluded_[curve][p]) keys.push_back(LeftOutStore::keyOf(table_, curves_[curve].rows[p]));
  // Returns before anything is pushed; an empty step would otherwise sit in the undo menu and do
  // nothing.
  if (keys.empty()) {
    say(tr("%1: 没有不参加拟合的点").arg(curves_[curve].label()));
    return;
  }
  pushMarks(std::move(keys), false, tr("%1 的点全部参加拟合").arg(curves_[curve].label()));
}

void AnalysisWindow::pushMarks(std::vector<QByteArray> keys, bool out, const QString& text) {
  // push runs the command's redo at once, so the marks are already applied when this returns. It
  // also discards any undone steps that could still have been redone.
  undo_->push(new LeftOutChange([this](const std::vector<QByteArray>& k, bool o) { applyMarks(k, o); }, std::move(keys),
                                out, text));
}

void AnalysisWindow::applyMarks(const std::vector<QByteArray>& keys, bool out) {
  // Built at the first mark after a reload instead of in reload itself, since it needs a key for
  // each row that belongs to a curve. Later marks are plain lookups.
  if (rowOfKey_.isEmpty() && !keys.empty())
    for (size_t row = 0; row < pointOfRow_.size(); ++row)
      if (pointOfRow_[row].curve != SIZE_MAX) rowOfKey_.insert(LeftOutStore::keyOf(table_, row), row);
  std::vector<size_t> touched;
  QString last;
  for (const QByteArray& key : keys) {
    // The store is told before the lookup, so a record that the table no longer shows still gets
    // its mark.
    store_->set(key, out);
    // A step undone after a refill may name records the table no longer shows.
    const auto at = rowOfKey_.constFind(key);
    if (at == rowOfKey_.constEnd()) continue;
    const PointRef ref = pointOfRow_[*at];
    excluded_[ref.curve][ref.point] = out;
    last = pointText(ref.curve, ref.point);
    // Each curve is noted once and fitted after all its masks are set: putting back five points of
    // one curve costs one fit, not five.
    if (std::find(touched.begin(), touched.end(), ref.curve) == touched.end()) touched.push_back(ref.curve);
  }
  for (size_t curve : touched) refit(curve);
  // A single point is named. Otherwise the number of keys is given, which includes records the
  // table no longer shows; a lone key whose record is gone ends up there too.
  if (keys.size() == 1 && !last.isEmpty()) say(last + (out ? tr(" 已排除") : tr(" 已恢复参加拟合")));
  else if (!keys.empty()) say((out ? tr("%1 个点已排除") : tr("%1 个点已恢复参加拟合")).arg(keys.size()));
}

bool AnalysisWindow::pointAt(const QPointF& pos, size_t* curve, size_t* point) const {
  // Squared distances are compared throughout, which spares the square root. A point exactly 8
  // pixels away, at 64, still counts as hit.
  const double radius2 = kHitRadius * kHitRadius;
  // Drawn one graph after another the last listed is on top; drawn by
  // colour, the last colour's layer, and in it the last listed.
  const auto above = [this](size_t a, size_t b) {
    if (!drawnByColour_) return a > b;
    // With ten colours, for example, curve 9 would lie above curve 10, because colour 9 is drawn
    // after colour 0. Within one colour the higher index wins.
    const size_t ca = a % kCurveColourCount, cb = b % kCurveColourCount;
    return ca != cb ? ca > cb : a > b;
  };
  bool found = false;
  double best = 0;
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (!shown_[i] || !undrawable_[i].isEmpty()) continue;
    // The topmost curve wins, not the nearest point. If curve 2 has a point 1 pixel away and curve
    // 5 one 7 pixels away, both drawn as graphs of their own, curve 5 is taken. *curve is read
    // just once found is true, so callers need not set it.
    if (found && !above(i, *curve)) continue;
    // Starts anew for each curve, so best is compared among the points of one curve and a nearer
    // point of a curve beneath does not count.
    bool here = false;
    for (size_t p = 0; p < curves_[i].points.size(); ++p) {
      const analysis::LightPoint& pt = curves_[i].points[p];
      if (!std::isfinite(pt.par) || !std::isfinite(pt.pn)) continue;
      const double dx = curvePlot_->xAxis->coordToPixel(pt.par) - pos.x();
      const double dy = curvePlot_->yAxis->coordToPixel(pt.pn) - pos.y();
      const double d2 = dx * dx + dy * dy;
      if (d2 > radius2 || (here && d2 >= best)) continue;
      here = found = true;
      best = d2;
      *curve = i;
      *point = p;
    }
  }
  return found;
}

void AnalysisWindow::plotHovered(QMouseEvent* event) {
  size_t curve = 0, point = 0;
  const download::Measurement* m = pointAt(event->position(), &curve, &point) ? measurementOf(curve, point) : nullptr;
  if (!m) {
    QToolTip::hideText();
    return;
  }
  QString tip = pointTip(*m);
  if (excluded_[curve][point]) tip += QLatin1Char('\n') + tr("不参加拟合 (单击放回)");
  QToolTip::showText(event->globalPosition().toPoint(), tip, curvePlot_);
}

void AnalysisWindow::curveChecked(QListWidgetItem* item) {
  const int row = curveList_->row(item);
  if (row < 0 || size_t(row) >= shown_.size()) return;
  const size_t curve = size_t(row);
  const bool shown = item->checkState() == Qt::Checked;
  if (shown == shown_[curve]) return;  // another of the item's roles
  // Set before the table and the plot are updated, as both read it. resultsRow counts just the
  // curves before this one, so it gives the right row for inserting and for removing.
  shown_[curve] = shown;
  freePlot_->setCurveShown(curve, shown);
  // Rows of a comparison are not one per curve, and during a job the table must stay empty, so
  // single rows are not inserted or removed in either case.
  if (compare_ || job_) showResults();
  else if (shown) results_->insertFit(resultsRow(curve), resultRow(curve));
  else results_->removeFit(resultsRow(curve));
  redrawCurve(curve);
}

void AnalysisWindow::say(const QString& text) { status_->setText(text); }

common::Failure AnalysisWindow::exportResults(const QString& path) {
  // Waits for the worker first, because the table is empty while it runs and the file would hold
  // no results.
  waitForFits();
  // UTF-8 with a byte-order mark, so spreadsheets read the names right.
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + results_->csv();
  const common::Failure r = common::saveFile(
      QFile::encodeName(path), [&bytes](const auto& sink) { return sink(bytes.constData(), bytes.size()); });
  // A Failure counts as true when something went wrong, so !r is the successful case.
  say(!r ? tr("结果表已保存: ") + common::shownPath(QFileInfo(path).fileName())
         : tr("结果表未保存: ") + saveFailureText(r));
  return r;
}

// May block until the worker is done, so the caller gets the finished fits and never the empty
// table shown meanwhile.
const std::vector<analysis::CurveFit>& AnalysisWindow::resultFits() {
  waitForFits();
  return results_->fits();
}

common::Failure AnalysisWindow::exportFigure(const QString& path, const std::optional<FigureOptions>& options) {
  const std::optional<FigureFormat> format = figureFormatOf(path);
  // The figure is that of the tab in front. Unlike the results, it does not wait for running fits,
  // so it is saved with what is drawn at that moment.
  QCustomPlot& plot = tabs_->currentWidget() == freePlot_ ? *freePlot_->plot() : *curvePlot_;
  // Starts as a bad name, so an extension that figureFormatOf does not recognise reaches the
  // message below without a file being written.
  common::Failure r{common::Fault::BadName, 0, QFile::encodeName(path)};
  if (format) r = options ? saveFigure(plot, *format, path, *options) : saveFigure(plot, *format, path);
  const QString why = r.fault == common::Fault::BadName ? tr("文件名须以 .png、.svg 或 .pdf 结尾") : saveFailureText(r);
  say(!r ? tr("图形已保存: ") + common::shownPath(QFileInfo(path).fileName()) : tr("图形未保存: ") + why);
  return r;
}

// Both exports ask in the one dialog, which keeps its folder from one export to the next.
void AnalysisWindow::exportResultsClicked() {
  const QString path = saveFileName(*saveDialog_,
                                    {.title = tr("导出拟合结果表"),
                                     .filters = {tr("CSV 文件 (*.csv)")},
                                     .suffix = QStringLiteral("csv"),
                                     .kind = QStringLiteral("fit_results")},
                                    runSaveDialog);
  // No path means nothing was chosen, and the status line is left as it was.
  if (!path.isEmpty()) exportResults(path);
}

void AnalysisWindow::exportFigureClicked() {
  if (const auto asked = askFigureFile(*saveDialog_, runSaveDialog, this, runFigureDialog))
    exportFigure(asked->path, asked->options);
}

}  // namespace app
