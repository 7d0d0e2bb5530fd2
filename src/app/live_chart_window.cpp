#include "app/live_chart_window.h"
#include "app/failure_words.h"
#include "app/live_results.h"
#include "app/plot_export.h"
#include "app/plot_navigation.h"

#include <algorithm>

#include "common/number_format.h"
#include "common/shown_text.h"
#include "session/frame_csv.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>
#include "app/qcustomplot_include.h"

namespace app {

using online::Quantity;

namespace {

QString titleText() { return LiveChartWindow::tr("实时曲线 - Phylomet"); }
QString timeText() { return LiveChartWindow::tr("时间(s)"); }
QString stableText() { return verdictWord(true); }
QString unstableText() { return verdictWord(false); }
QString noJudgementText() { return LiveChartWindow::tr("稳定性只在开路测量气阶段判断。"); }
QString judgingText() { return LiveChartWindow::tr("最近 60 秒的斜率与标准差:"); }

constexpr uint32_t traceBit(Trace t) { return uint32_t(1) << int(t); }

// The plots, top to bottom: the name (translated when shown) and the traces
// shown at first, the gases above, humidity and Pn below.
struct PlotRow {
  const char* name;
  uint32_t shownAtFirst;
};
constexpr PlotRow kPlotRows[LiveChartWindow::kPlotCount] = {
    {QT_TRANSLATE_NOOP("app::LiveChartWindow", "上图"), traceBit(Trace::RefCO2) | traceBit(Trace::SampleCO2) |
                                                            traceBit(Trace::StartCO2) | traceBit(Trace::EndCO2) |
                                                            traceBit(Trace::CalCO2)},
    {QT_TRANSLATE_NOOP("app::LiveChartWindow", "下图"), traceBit(Trace::RefRH) | traceBit(Trace::SampleRH) |
                                                            traceBit(Trace::StartRH) | traceBit(Trace::EndRH) |
                                                            traceBit(Trace::Pn)},
};
static_assert(kTraceCount <= 32, "a trace is a bit of PlotRow::shownAtFirst");

// The legend moved out of rect into a column beside the plot, at its top: an
// element of its own below it takes the rest of the height (the legend alone
// would hold the row to its own height).
QCPLayoutGrid* legendBeside(QCustomPlot& plot, QCPAxisRect* rect) {
  rect->insetLayout()->take(plot.legend);
  auto* column = new QCPLayoutGrid;
  plot.plotLayout()->addElement(0, 1, column);
  column->addElement(0, 0, plot.legend);
  column->addElement(1, 0, new QCPLayoutElement(&plot));
  column->setRowStretchFactor(0, 0.001);
  column->setRowSpacing(0);
  plot.plotLayout()->setColumnStretchFactor(1, 0.001);
  return column;
}

}  // namespace

LiveChartWindow::LiveChartWindow(session::Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
  setObjectName(QStringLiteral("LiveChartWindow"));
  setWindowTitle(titleText());
  setAccessibleName(titleText());
  runSaveDialog = execDialog;
  runFigureDialog = execFigureDialog;
  saveDialog_ = new QFileDialog(this);
  buildUi();
  for (const online::LiveFrame& f : session_.sessionLog.frames()) addFrame(f);
  listener_ = session_.online.addFrameListener([this](const online::LiveFrame& f) { addFrame(f); });
  applySpan();
  updateStability();
  updateStatus();
}

LiveChartWindow::~LiveChartWindow() { session_.online.removeListener(listener_); }

void LiveChartWindow::buildUi() {
  resize(1360, 820);
  auto* top = new QVBoxLayout(this);
  top->addLayout(buildBar());

  // The plots above the results; the verdict, the read-out and the trace lists beside them.
  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* left = new QSplitter(Qt::Vertical, split);
  auto* side = new QWidget(split);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(buildVerdict(side));
  sideLayout->addWidget(buildStability(side));
  for (int p = 0; p < kPlotCount; ++p) {
    left->addWidget(buildPlot(p, left));
    sideLayout->addWidget(buildTraceList(p, side), 1);
  }
  results_ = new LiveResults(left);
  left->addWidget(results_);
  // The results come one per measurement: a few rows' room, the rest for the plots.
  results_->setMinimumHeight(90);
  left->setStretchFactor(0, 5);
  left->setStretchFactor(1, 5);
  left->setStretchFactor(2, 2);
  left->setSizes({330, 330, 140});
  left->setChildrenCollapsible(false);

  split->addWidget(left);
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setSizes({900, 460});
  top->addWidget(split, 1);
  for (int p = 0; p < kPlotCount; ++p) updateLegend(p);
}

// The span, the save and export buttons and the log's state, above the plots.
QLayout* LiveChartWindow::buildBar() {
  auto* bar = new QHBoxLayout;
  auto* spanLabel = new QLabel(tr("时间跨度(&T):"), this);
  span_ = new QComboBox(this);
  span_->setAccessibleName(tr("时间跨度"));
  for (int s : kSpans) span_->addItem(s == 0 ? tr("全部") : tr("%1 分钟").arg(s / 60), s);
  span_->setCurrentIndex(1);
  spanLabel->setBuddy(span_);
  connect(span_, &QComboBox::currentIndexChanged, this, [this](int i) { setSpanSeconds(span_->itemData(i).toInt()); });
  save_ = new QPushButton(tr("保存记录(&S)…"), this);
  save_->setAccessibleName(tr("保存记录"));
  save_->setToolTip(tr("把本次联机的全部记录保存为CSV文件。"));
  connect(save_, &QPushButton::clicked, this, &LiveChartWindow::saveClicked);
  export_ = new QPushButton(tr("导出图形(&G)…"), this);
  export_->setAccessibleName(tr("导出图形"));
  export_->setToolTip(tr("把上下两图作为一幅图存为 PNG、SVG 或 PDF 文件, 尺寸、分辨率和字号可选。"));
  connect(export_, &QPushButton::clicked, this, &LiveChartWindow::exportClicked);
  status_ = new QLabel(this);
  status_->setAccessibleName(tr("记录状态"));
  bar->addWidget(spanLabel);
  bar->addWidget(span_);
  bar->addSpacing(16);
  bar->addWidget(save_);
  bar->addWidget(export_);
  bar->addSpacing(16);
  bar->addWidget(status_, 1);
  return bar;
}

// Plot p, a graph per trace (the second plot draws the first one's points)
// over the stages' spans.
QCustomPlot* LiveChartWindow::buildPlot(int p, QWidget* plots) {
  const QString name = tr(kPlotRows[size_t(p)].name);
  PlotView& view = plots_[size_t(p)];
  auto* plot = new QCustomPlot(plots);
  plot->setAccessibleName(name);
  plot->setMinimumHeight(200);
  plot->xAxis->setLabel(timeText());
  plot->yAxis2->setVisible(false);
  plot->setAutoAddPlottableToLegend(false);
  plot->legend->setVisible(true);
  plot->legend->setFont(QFont(font().family(), 8));
  plot->legend->setBorderPen(Qt::NoPen);
  // The legend beside the plot, so that it hides no reading.
  QCPLayoutGrid* column = legendBeside(*plot, plot->axisRect());
  // The legend as wide as the longest trace name, whatever is shown, and
  // fixed room for both value axes: the two plots' time axes line up, and
  // nothing moves as values come or traces are shown.
  const QFontMetrics legendText(plot->legend->font());
  int widest = 0;
  for (int i = 0; i < kTraceCount; ++i)
    widest = std::max(widest, legendText.horizontalAdvance(traceLabel(traceInfo(Trace(i)))));
  const int legendWidth = widest + plot->legend->iconSize().width() + plot->legend->iconTextPadding() + 24;
  column->setMinimumSize(legendWidth, 0);
  column->setMaximumSize(legendWidth, QWIDGETSIZE_MAX);
  const QFontMetrics ticks(plot->yAxis->tickLabelFont()), labels(plot->yAxis->labelFont());
  const int room = ticks.horizontalAdvance(QStringLiteral("-0000.0")) + labels.height() + 24;
  plot->axisRect()->setAutoMargins(QCP::msTop | QCP::msBottom);
  plot->axisRect()->setMargins(QMargins(room, 0, room, 0));
  plot->setNotAntialiasedElements(QCP::aeAll);
  connect(plot, &QCustomPlot::afterLayout, this, [this, p] { fitAxisLabels(p); });
  view.plot = plot;
  view.spans = new StageSpanLayer(plot->axisRect(), spans_);
  view.navigation = new PlotNavigation(plot);
  view.navigation->setHome([this, p] { fitRanges(p); });
  for (int i = 0; i < kTraceCount; ++i) {
    const TraceInfo info = traceInfo(Trace(i));
    QCPGraph* g = plot->addGraph(plot->xAxis, info.right ? plot->yAxis2 : plot->yAxis);
    g->setName(traceLabel(info));
    QPen pen(QColor::fromRgb(info.rgb));
    pen.setWidthF(info.result ? 1.0 : 1.5);
    g->setPen(pen);
    if (info.result) {
      g->setLineStyle(QCPGraph::lsNone);
      g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor::fromRgb(info.rgb), 8));
    }
    // Both plots draw the same points.
    if (p > 0) g->setData(plots_[0].graphs[size_t(i)]->data());
    view.graphs[size_t(i)] = g;
  }
  return plot;
}

// The box of plot p's list of traces, its checks showing and hiding them.
QWidget* LiveChartWindow::buildTraceList(int p, QWidget* side) {
  const PlotRow& row = kPlotRows[size_t(p)];
  const QString name = tr(row.name);
  PlotView& view = plots_[size_t(p)];
  auto* group = new QGroupBox(tr("%1曲线").arg(name), side);
  auto* gl = new QVBoxLayout(group);
  auto* list = new QListWidget(group);
  list->setAccessibleName(tr("%1曲线").arg(name));
  for (int i = 0; i < kTraceCount; ++i) {
    auto* item = new QListWidgetItem(traceLabel(traceInfo(Trace(i))), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(row.shownAtFirst & traceBit(Trace(i)) ? Qt::Checked : Qt::Unchecked);
    view.graphs[size_t(i)]->setVisible(item->checkState() == Qt::Checked);
  }
  connect(list, &QListWidget::itemChanged, this, [this, p, list](QListWidgetItem* item) {
    plots_[size_t(p)].graphs[size_t(list->row(item))]->setVisible(item->checkState() == Qt::Checked);
    updateLegend(p);
    applySpan();
  });
  gl->addWidget(list);
  view.list = list;
  return group;
}

// The verdict of the open-path gas stage in large letters on its colour, and
// how long it has held: to be read from a metre away.
QWidget* LiveChartWindow::buildVerdict(QWidget* side) {
  verdictBox_ = new QFrame(side);
  verdictBox_->setAccessibleName(tr("稳定性结论"));
  verdictBox_->setAutoFillBackground(true);
  verdictBox_->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(verdictBox_);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(0);
  verdict_ = new QLabel(verdictBox_);
  verdict_->setAccessibleName(tr("稳定性结论"));
  verdict_->setAlignment(Qt::AlignCenter);
  QFont big = verdict_->font();
  big.setPixelSize(40);
  big.setBold(true);
  verdict_->setFont(big);
  held_ = new QLabel(verdictBox_);
  held_->setAccessibleName(tr("稳定性持续时间"));
  held_->setAlignment(Qt::AlignCenter);
  QFont mid = held_->font();
  mid.setPixelSize(16);
  held_->setFont(mid);
  // The height of both lines from the start, whatever they say.
  verdict_->setFixedHeight(QFontMetrics(big).height() + 4);
  held_->setFixedHeight(QFontMetrics(mid).height() + 2);
  layout->addWidget(verdict_);
  layout->addWidget(held_);
  return verdictBox_;
}

// The stability read-out: a row per quantity with its slope, its standard
// deviation, the verdict and the two limits the user may set.
QWidget* LiveChartWindow::buildStability(QWidget* side) {
  auto* stab = new QGroupBox(tr("稳定性"), side);
  stab->setAccessibleName(tr("稳定性"));
  auto* grid = new QGridLayout(stab);
  grid->setHorizontalSpacing(12);
  stabilityNote_ = new QLabel(stab);
  stabilityNote_->setAccessibleName(tr("稳定性说明"));
  grid->addWidget(stabilityNote_, 0, 0, 1, 6);
  const QString heads[] = {QString(), tr("斜率"), tr("标准差"), QString(), tr("斜率限"), tr("标准差限")};
  for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(heads[c], stab), 1, c);
  // Room for the widest number of each column from the start, so that the grid does not move.
  const QFontMetrics fm(font());
  const int slopeWidth = fm.horizontalAdvance(QStringLiteral("-00.00 ppm/min"));
  const int sdWidth = fm.horizontalAdvance(QStringLiteral("00.00 ppm"));
  for (int q = 0; q < online::kQuantityCount; ++q) {
    const QuantityText t = quantityText(Quantity(q));
    StabilityRow& r = rows_[size_t(q)];
    grid->addWidget(new QLabel(t.name, stab), q + 2, 0);
    r.slope = new QLabel(stab);
    r.slope->setAccessibleName(tr("%1斜率").arg(t.name));
    r.slope->setMinimumWidth(slopeWidth);
    r.slope->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.sd = new QLabel(stab);
    r.sd->setAccessibleName(tr("%1标准差").arg(t.name));
    r.sd->setMinimumWidth(sdWidth);
    r.sd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.mark = new QLabel(stab);
    r.mark->setAccessibleName(tr("%1稳定性").arg(t.name));
    QFont bold = r.mark->font();
    bold.setBold(true);
    r.mark->setFont(bold);
    const QFontMetrics bfm(bold);
    r.mark->setMinimumWidth(std::max({48, bfm.horizontalAdvance(stableText()), bfm.horizontalAdvance(unstableText())}));
    auto spin = [&](double value, const QString& unit, const QString& name) {
      auto* s = new QDoubleSpinBox(stab);
      s->setDecimals(2);
      // The unit is the row's, shown with its slope and SD: the box stays narrow.
      s->setRange(0, online::kMaxStabilityLimit);
      s->setSingleStep(0.1);
      s->setValue(value);
      s->setAccessibleName(name);
      s->setToolTip(name + QStringLiteral(" (") + unit + QLatin1Char(')'));
      return s;
    };
    const online::StabilityLimit& l = session_.online.stability().limits().of[size_t(q)];
    r.slopeLimit = spin(l.slopePerMinute, t.slopeUnit, tr("%1斜率限").arg(t.name));
    r.sdLimit = spin(l.sd, t.sdUnit, tr("%1标准差限").arg(t.name));
    // A limit changed in its box goes to online work, which judges again at once.
    auto follow = [this, q](QDoubleSpinBox* box, double online::StabilityLimit::*field) {
      connect(box, &QDoubleSpinBox::valueChanged, this, [this, q, field](double v) {
        online::StabilityLimits l = session_.online.stability().limits();
        l.of[size_t(q)].*field = v;
        session_.online.setStabilityLimits(l);
        updateStability();
      });
    };
    follow(r.slopeLimit, &online::StabilityLimit::slopePerMinute);
    follow(r.sdLimit, &online::StabilityLimit::sd);
    grid->addWidget(r.slope, q + 2, 1);
    grid->addWidget(r.sd, q + 2, 2);
    grid->addWidget(r.mark, q + 2, 3);
    grid->addWidget(r.slopeLimit, q + 2, 4);
    grid->addWidget(r.sdLimit, q + 2, 5);
  }
  return stab;
}

void LiveChartWindow::clearTraces() {
  for (int i = 0; i < kTraceCount; ++i) plots_[0].graphs[size_t(i)]->data()->clear();
  carried_.fill(false);
  lastStage_ = 0;
  spans_.clear();
  // A new session's times start again: a zoom into the old one shows nothing.
  for (const PlotView& v : plots_) v.navigation->forget();
}

void LiveChartWindow::addFrame(const online::LiveFrame& frame) {
  if (frame.session != sessionNumber_) {
    clearTraces();
    sessionNumber_ = frame.session;
    saveFailure_.clear();
  }
  const double t = frame.seconds;
  const uint16_t stage = frame.stage();
  const bool newResults = online::isResultsStage(stage) && stage != lastStage_;
  for (int i = 0; i < kTraceCount; ++i) {
    const Trace trace = Trace(i);
    QCPGraphDataContainer& data = *plots_[0].graphs[size_t(i)]->data();
    const bool result = traceIsResult(trace);
    const auto v = (!result || newResults) ? traceValue(trace, frame) : std::nullopt;
    if (v) {
      data.add(QCPGraphData(t, *v));
    } else if (carried_[size_t(i)] && !result) {
      data.add(QCPGraphData(t, qQNaN()));  // a gap between stages
    }
    carried_[size_t(i)] = v.has_value();
  }
  spans_.add(t, stage);
  results_->follow(frame);
  lastStage_ = stage;
  lastSeconds_ = t;
  // The log dropped its oldest frames: so do the traces and the spans.
  const auto& kept = session_.sessionLog.frames();
  if (session_.sessionLog.dropped() > 0 && !kept.empty() && kept.front().session == frame.session) {
    for (int i = 0; i < kTraceCount; ++i) plots_[0].graphs[size_t(i)]->data()->removeBefore(kept.front().seconds);
    spans_.dropBefore(kept.front().seconds);
  }
  if (isVisible()) {
    applySpan();
    updateStability();
    updateStatus();
  }
}

void LiveChartWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applySpan();
  updateStability();
  updateStatus();
}

// The legend lists the traces shown, whether they have points yet or not, so
// that the plot keeps its width as the stages come.
void LiveChartWindow::updateLegend(int p) {
  PlotView& view = plots_[size_t(p)];
  QCustomPlot* plot = view.plot;
  bool anyRight = false;
  for (int i = 0; i < kTraceCount; ++i) {
    QCPGraph* g = view.graphs[size_t(i)];
    if (g->visible()) g->addToLegend();
    else g->removeFromLegend();
    anyRight |= g->visible() && traceOnRight(Trace(i));
  }
  plot->yAxis2->setVisible(anyRight);
  // Axis labels: the units of the readings on the left; the results by their
  // units on the right, "Tr, Gs (mmol/(m2s))"; the units alone where that is too long.
  QStringList left, rightUnits;
  std::vector<QStringList> rightNames;
  for (int i = 0; i < kTraceCount; ++i) {
    const TraceInfo info = traceInfo(Trace(i));
    if (!view.graphs[size_t(i)]->visible()) continue;
    const QString unit = info.unit.isEmpty() ? info.name : info.unit;
    if (!info.right) {
      if (!left.contains(unit)) left << unit;
      continue;
    }
    const qsizetype at = rightUnits.indexOf(unit);
    if (at < 0) {
      rightUnits << unit;
      rightNames.push_back({info.name});
    } else {
      rightNames[size_t(at)] << info.name;
    }
  }
  QStringList right;
  for (qsizetype u = 0; u < rightUnits.size(); ++u)
    right << rightNames[size_t(u)].join(QStringLiteral(", ")) + QStringLiteral(" (") + rightUnits[u] + QLatin1Char(')');
  view.label = {left.join(QStringLiteral(", ")), right.join(QStringLiteral("; "))};
  view.shortLabel = {view.label[0], rightUnits.join(QStringLiteral(", "))};
  fitAxisLabels(p);
}

// Each value axis's label whole where the plot is tall enough for it, else
// its short form, else cut with an ellipsis: never cut at the plot's edge.
void LiveChartWindow::fitAxisLabels(int p) {
  const PlotView& view = plots_[size_t(p)];
  QCPAxis* axes[2] = {view.plot->yAxis, view.plot->yAxis2};
  const int room = std::max(view.plot->axisRect()->height(), 40);
  for (int a = 0; a < 2; ++a) {
    const QFontMetrics fm(axes[a]->labelFont());
    QString text = view.label[size_t(a)];
    if (fm.horizontalAdvance(text) > room) text = view.shortLabel[size_t(a)];
    if (fm.horizontalAdvance(text) > room) text = fm.elidedText(text, Qt::ElideRight, room);
    axes[a]->setLabel(text);
  }
}

void LiveChartWindow::setSpanSeconds(int seconds) {
  spanSeconds_ = seconds;
  // A span chosen is a view asked for: the user's zoom gives way.
  for (const PlotView& v : plots_) v.navigation->forget();
  const int i = span_->findData(seconds);
  if (i >= 0 && i != span_->currentIndex()) span_->setCurrentIndex(i);
  applySpan();
}

void LiveChartWindow::setTraceShown(int plot, Trace trace, bool shown) {
  plots_[size_t(plot)].list->item(int(trace))->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

// The plots follow the frames, but for one the user has zoomed or panned.
void LiveChartWindow::applySpan() {
  for (int p = 0; p < kPlotCount; ++p)
    if (!plots_[size_t(p)].navigation->navigated()) fitRanges(p);
  replot();
}

// The span's time and the values of the traces shown within it.
void LiveChartWindow::fitRanges(int p) {
  const auto& frames = session_.sessionLog.frames();
  double first = frames.empty() ? 0 : frames.front().seconds;
  if (frames.empty() || frames.front().session != sessionNumber_) first = 0;
  const double upper = std::max(lastSeconds_, 1.0);
  const double lower = spanSeconds_ == 0 ? first : std::max(first, upper - spanSeconds_);
  const QCPRange keys(lower, spanSeconds_ == 0 ? upper : std::max(upper, lower + spanSeconds_));
  QCustomPlot* plot = plots_[size_t(p)].plot;
  plot->xAxis->setRange(keys);
  for (QCPAxis* axis : {plot->yAxis, plot->yAxis2}) {
    QCPRange range;
    bool found = false;
    for (int i = 0; i < kTraceCount; ++i) {
      QCPGraph* g = plots_[size_t(p)].graphs[size_t(i)];
      if (!g->visible() || g->valueAxis() != axis) continue;
      bool ok = false;
      const QCPRange r = g->getValueRange(ok, QCP::sdBoth, keys);
      if (!ok) continue;
      range = found ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
      found = true;
    }
    if (!found) continue;
    const double pad = std::max(range.size() * 0.08, 0.5);
    axis->setRange(range.lower - pad, range.upper + pad);
  }
}

void LiveChartWindow::replot() {
  for (const PlotView& v : plots_) v.plot->replot(QCustomPlot::rpQueuedReplot);
}

void LiveChartWindow::redrawNow() {
  applySpan();
  for (const PlotView& v : plots_) v.plot->replot(QCustomPlot::rpImmediateRefresh);
}

namespace {

// What a mark shows: not stable, stable, or not judged.
enum Shown { kUnstable = 0, kStable = 1, kNotJudged = 2 };

QString shadeSheet(VerdictShade shade) {
  return QStringLiteral("QFrame { background: %1; } QLabel { color: white; background: transparent; }")
      .arg(verdictBackground(shade).name());
}

}  // namespace

void LiveChartWindow::updateStability() {
  const online::StabilityWatch& watch = session_.online.stability();
  const bool judging = watch.judging();
  const online::StageVerdict& now = watch.current();
  stabilityNote_->setText(judging ? judgingText() : noJudgementText());

  const int shown = judging ? (now.stable ? kStable : kUnstable) : kNotJudged;
  if (shown != verdictShown_) {
    verdictShown_ = shown;
    verdict_->setText(shown == kNotJudged ? QStringLiteral("—") : verdictWord(shown == kStable));
    verdictBox_->setStyleSheet(shadeSheet(shown == kStable     ? VerdictShade::Stable
                                          : shown == kUnstable ? VerdictShade::Unstable
                                                               : VerdictShade::None));
  }
  held_->setText(judging ? tr("已持续 %1 s").arg(int(std::floor(now.heldSeconds + 1e-9))) : tr("不判断"));

  for (int q = 0; q < online::kQuantityCount; ++q) {
    StabilityRow& r = rows_[size_t(q)];
    const online::Verdict v = watch.verdict(Quantity(q));
    const QuantityText t = quantityText(Quantity(q));
    if (!judging || !v.stats.enough) {
      r.slope->setText(QStringLiteral("—"));
      r.sd->setText(QStringLiteral("—"));
    } else {
      r.slope->setText(common::formatPattern(v.stats.slopePerMinute, common::kP0_00) + QLatin1Char(' ') + t.slopeUnit);
      r.sd->setText(common::formatPattern(v.stats.sd, common::kP0_00) + QLatin1Char(' ') + t.sdUnit);
    }
    const int mark = !judging ? kNotJudged : (v.stats.enough && v.stable) ? kStable : kUnstable;
    if (mark == r.shown) continue;
    r.shown = mark;
    r.mark->setText(mark == kNotJudged ? QString() : verdictWord(mark == kStable));
    QPalette pal = r.mark->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(mark == kStable ? 0x008000 : 0xb00000));
    r.mark->setPalette(pal);
  }
}

// The frames logged, and "记录已保存" while no frame came since the last save.
void LiveChartWindow::updateStatus() {
  const online::SessionLog& log = session_.sessionLog;
  QString text = tr("本次联机已记录 %1 帧。").arg(log.frames().size());
  if (log.dropped() > 0) text += tr("记录已满 24 小时，最早的 %1 帧已删除。").arg(log.dropped());
  if (!log.frames().empty() && !log.unsaved()) text += QLatin1Char(' ') + tr("记录已保存。");
  else if (!saveFailure_.isEmpty()) text += QLatin1Char(' ') + saveFailure_;
  if (!figureMessage_.isEmpty()) text += QLatin1Char(' ') + figureMessage_;
  status_->setText(text);
}

common::Failure LiveChartWindow::saveLog(const QByteArray& path) {
  const common::Failure r = session::saveSessionLog(session_.sessionLog, path);
  saveFailure_ = r ? tr("记录未保存: ") + saveFailureText(r) : QString();
  figureMessage_.clear();
  updateStatus();
  return r;
}

void LiveChartWindow::saveClicked() {
  const QString path =
      saveFileName(*saveDialog_,
                   {.title = tr("保存记录"),
                    .filters = {tr("CSV 文件 (*.csv)")},
                    .suffix = QStringLiteral("csv"),
                    .proposedName = session::defaultLogName(session_.sessionLog, QDateTime::currentDateTime()),
                    .kind = QStringLiteral("session_log")},
                   runSaveDialog);
  if (!path.isEmpty()) saveLog(QFile::encodeName(path));
}

std::unique_ptr<QCustomPlot> LiveChartWindow::figure() const {
  auto fig = std::make_unique<QCustomPlot>();
  fig->setAutoAddPlottableToLegend(false);
  // The upper plot's axes in the default rect, the lower's in a second below
  // it, their value axes aligned; one legend beside both, a line per trace.
  QCPAxisRect* upper = fig->axisRect();
  fig->plotLayout()->take(upper);
  fig->plotLayout()->simplify();
  auto* rects = new QCPLayoutGrid;
  fig->plotLayout()->addElement(0, 0, rects);
  rects->addElement(0, 0, upper);
  auto* lower = new QCPAxisRect(fig.get());
  rects->addElement(1, 0, lower);
  legendBeside(*fig, upper);
  fig->legend->setVisible(true);
  fig->legend->setBorderPen(Qt::NoPen);
  fig->legend->setFont(plots_[0].plot->legend->font());
  auto* margins = new QCPMarginGroup(fig.get());
  std::array<bool, kTraceCount> listed{};
  QCPAxisRect* rectOf[kPlotCount] = {upper, lower};
  for (int p = 0; p < kPlotCount; ++p) {
    const PlotView& view = plots_[size_t(p)];
    QCPAxisRect* rect = rectOf[p];
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    QCPAxis* time = rect->axis(QCPAxis::atBottom);
    QCPAxis* left = rect->axis(QCPAxis::atLeft);
    QCPAxis* right = rect->axis(QCPAxis::atRight);
    time->setRange(view.plot->xAxis->range());
    time->setLabel(view.plot->xAxis->label());
    left->setRange(view.plot->yAxis->range());
    left->setLabel(view.label[0]);
    right->setVisible(view.plot->yAxis2->visible());
    right->setTickLabels(true);
    right->setRange(view.plot->yAxis2->range());
    right->setLabel(view.label[1]);
    new StageSpanLayer(rect, spans_);
    for (int i = 0; i < kTraceCount; ++i) {
      const QCPGraph* shown = view.graphs[size_t(i)];
      if (!shown->visible()) continue;
      auto* g = new QCPGraph(time, traceOnRight(Trace(i)) ? right : left);
      g->setData(shown->data());
      g->setName(shown->name());
      g->setPen(shown->pen());
      g->setLineStyle(shown->lineStyle());
      g->setScatterStyle(shown->scatterStyle());
      if (!listed[size_t(i)]) g->addToLegend();
      listed[size_t(i)] = true;
    }
  }
  return fig;
}

common::Failure LiveChartWindow::exportFigure(const QString& path, const FigureOptions& options) {
  const std::optional<FigureFormat> format = figureFormatOf(path);
  common::Failure r{common::Fault::BadName, 0, QFile::encodeName(path)};
  if (format) {
    const std::unique_ptr<QCustomPlot> fig = figure();
    r = saveFigure(*fig, *format, path, options);
  }
  const QString why = r.fault == common::Fault::BadName ? tr("文件名须以 .png、.svg 或 .pdf 结尾") : saveFailureText(r);
  figureMessage_ = !r ? tr("图形已保存: ") + common::shownPath(QFileInfo(path).fileName()) : tr("图形未保存: ") + why;
  updateStatus();
  return r;
}

void LiveChartWindow::exportClicked() {
  if (const auto asked = askFigureFile(*saveDialog_, runSaveDialog, this, runFigureDialog))
    exportFigure(asked->path, asked->options);
}

}  // namespace app
