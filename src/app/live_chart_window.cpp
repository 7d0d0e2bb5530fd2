#include "app/live_chart_window.h"
#include "app/failure_words.h"
#include "app/plot_navigation.h"

#include <algorithm>

#include "common/number_format.h"
#include "session/frame_csv.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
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
QString stableText() { return LiveChartWindow::tr("稳定"); }
QString unstableText() { return LiveChartWindow::tr("未稳定"); }
QString noJudgementText() { return LiveChartWindow::tr("稳定性只在开路测量气阶段判断。"); }
QString judgingText() { return LiveChartWindow::tr("最近 60 秒的斜率与标准差:"); }

struct QuantityText {
  QString name, slopeUnit, sdUnit;
};
QuantityText quantityText(Quantity q) {
  // The name is translated when shown; the table holds the source text.
  static constexpr const char* kTexts[online::kQuantityCount][3] = {
      {QT_TRANSLATE_NOOP("app::LiveChartWindow", "测量气CO2"), "ppm/min", "ppm"},
      {QT_TRANSLATE_NOOP("app::LiveChartWindow", "CO2差值"), "ppm/min", "ppm"},
      {QT_TRANSLATE_NOOP("app::LiveChartWindow", "测量气RH"), "%/min", "%"},
  };
  const auto& t = kTexts[size_t(q)];
  return {LiveChartWindow::tr(t[0]), QString::fromLatin1(t[1]), QString::fromLatin1(t[2])};
}

constexpr uint32_t traceBit(Trace t) { return uint32_t(1) << int(t); }

// The plots, top to bottom: the name (translated when shown) and the traces
// shown at first, the gases above, humidity and Pn below.
struct PlotRow {
  const char* name;
  uint32_t shownAtFirst;
};
constexpr PlotRow kPlotRows[LiveChartWindow::kPlotCount] = {
    {QT_TRANSLATE_NOOP("app::LiveChartWindow", "上图"),
     traceBit(Trace::RefCO2) | traceBit(Trace::SampleCO2) | traceBit(Trace::StartCO2) | traceBit(Trace::EndCO2)},
    {QT_TRANSLATE_NOOP("app::LiveChartWindow", "下图"), traceBit(Trace::RefRH) | traceBit(Trace::SampleRH) |
                                                            traceBit(Trace::StartRH) | traceBit(Trace::EndRH) |
                                                            traceBit(Trace::Pn)},
};
static_assert(kTraceCount <= 32, "a trace is a bit of PlotRow::shownAtFirst");

}  // namespace

LiveChartWindow::LiveChartWindow(session::Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
  setObjectName(QStringLiteral("LiveChartWindow"));
  setWindowTitle(titleText());
  setAccessibleName(titleText());
  runSaveDialog = execDialog;
  buildUi();
  for (const online::LiveFrame& f : session_.sessionLog.frames()) addFrame(f);
  listener_ = session_.online.addFrameListener([this](const online::LiveFrame& f) { addFrame(f); });
  applySpan();
  updateStability();
  updateStatus();
}

LiveChartWindow::~LiveChartWindow() { session_.online.removeListener(listener_); }

void LiveChartWindow::buildUi() {
  resize(1100, 720);
  auto* top = new QVBoxLayout(this);
  top->addLayout(buildBar());

  auto* split = new QSplitter(Qt::Horizontal, this);
  auto* plotsBox = new QSplitter(Qt::Vertical, split);
  auto* side = new QWidget(split);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  for (int p = 0; p < kPlotCount; ++p) sideLayout->addWidget(buildPlot(p, plotsBox, side), 1);
  sideLayout->addWidget(buildStability(side));

  split->addWidget(plotsBox);
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setSizes({800, 300});
  top->addWidget(split, 1);
  for (int p = 0; p < kPlotCount; ++p) updateLegend(p);
}

// The span, the save button and the log's state, above the plots.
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
  status_ = new QLabel(this);
  status_->setAccessibleName(tr("记录状态"));
  bar->addWidget(spanLabel);
  bar->addWidget(span_);
  bar->addSpacing(16);
  bar->addWidget(save_);
  bar->addSpacing(16);
  bar->addWidget(status_, 1);
  return bar;
}

// Plot p in plots, a graph per trace (the second plot draws the first one's
// points), and the box of its list of traces in side, returned.
QWidget* LiveChartWindow::buildPlot(int p, QWidget* plots, QWidget* side) {
  const PlotRow& row = kPlotRows[size_t(p)];
  const QString name = tr(row.name);
  PlotView& view = plots_[size_t(p)];
  auto* plot = new QCustomPlot(plots);
  plot->setAccessibleName(name);
  plot->setMinimumHeight(200);
  plot->xAxis->setLabel(timeText());
  plot->yAxis2->setVisible(false);
  plot->legend->setVisible(true);
  plot->legend->setFont(QFont(font().family(), 8));
  // The legend beside the plot, so that it hides no reading.
  plot->axisRect()->insetLayout()->take(plot->legend);
  plot->plotLayout()->addElement(0, 1, plot->legend);
  plot->plotLayout()->setColumnStretchFactor(1, 0.001);
  plot->legend->setBorderPen(Qt::NoPen);
  plot->setNotAntialiasedElements(QCP::aeAll);
  view.plot = plot;
  view.navigation = new PlotNavigation(plot);
  view.navigation->setHome([this, p] { fitRanges(p); });
  for (int i = 0; i < kTraceCount; ++i) {
    const TraceInfo info = traceInfo(Trace(i));
    QCPGraph* g = plot->addGraph(plot->xAxis, info.result ? plot->yAxis2 : plot->yAxis);
    g->setName(info.name + QStringLiteral(" (") + info.unit + QLatin1Char(')'));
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

  auto* group = new QGroupBox(tr("%1曲线").arg(name), side);
  auto* gl = new QVBoxLayout(group);
  auto* list = new QListWidget(group);
  list->setAccessibleName(tr("%1曲线").arg(name));
  for (int i = 0; i < kTraceCount; ++i) {
    const TraceInfo info = traceInfo(Trace(i));
    auto* item = new QListWidgetItem(info.name + QStringLiteral(" (") + info.unit + QLatin1Char(')'), list);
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

// The stability read-out: a row per quantity with its slope, its standard
// deviation, the verdict and the two limits the user may set.
QWidget* LiveChartWindow::buildStability(QWidget* side) {
  auto* stab = new QGroupBox(tr("稳定性"), side);
  stab->setAccessibleName(tr("稳定性"));
  auto* grid = new QGridLayout(stab);
  stabilityNote_ = new QLabel(stab);
  stabilityNote_->setAccessibleName(tr("稳定性说明"));
  stabilityNote_->setWordWrap(true);
  grid->addWidget(stabilityNote_, 0, 0, 1, 6);
  const QString heads[] = {QString(), tr("斜率"), tr("标准差"), QString(), tr("斜率限"), tr("标准差限")};
  for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(heads[c], stab), 1, c);
  for (int q = 0; q < online::kQuantityCount; ++q) {
    const QuantityText t = quantityText(Quantity(q));
    StabilityRow& r = rows_[size_t(q)];
    grid->addWidget(new QLabel(t.name, stab), q + 2, 0);
    r.slope = new QLabel(stab);
    r.slope->setAccessibleName(tr("%1斜率").arg(t.name));
    r.sd = new QLabel(stab);
    r.sd->setAccessibleName(tr("%1标准差").arg(t.name));
    r.mark = new QLabel(stab);
    r.mark->setAccessibleName(tr("%1稳定性").arg(t.name));
    // Room for the wider mark, in bold, so the grid does not move when it changes.
    QFont bold = r.mark->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    r.mark->setMinimumWidth(std::max({48, fm.horizontalAdvance(stableText()), fm.horizontalAdvance(unstableText())}));
    auto spin = [&](double value, const QString& unit, const QString& name) {
      auto* s = new QDoubleSpinBox(stab);
      s->setDecimals(2);
      s->setRange(0, 1000);
      s->setSingleStep(0.1);
      s->setValue(value);
      s->setSuffix(QLatin1Char(' ') + unit);
      s->setAccessibleName(name);
      return s;
    };
    const online::StabilityLimit& l = session_.online.stability().limits().of[size_t(q)];
    r.slopeLimit = spin(l.slopePerMinute, t.slopeUnit, tr("%1斜率限").arg(t.name));
    r.sdLimit = spin(l.sd, t.sdUnit, tr("%1标准差限").arg(t.name));
    connect(r.slopeLimit, &QDoubleSpinBox::valueChanged, this, [this, q](double v) {
      online::StabilityLimits l = session_.online.stability().limits();
      l.of[size_t(q)].slopePerMinute = v;
      session_.online.setStabilityLimits(l);
      updateStability();
    });
    connect(r.sdLimit, &QDoubleSpinBox::valueChanged, this, [this, q](double v) {
      online::StabilityLimits l = session_.online.stability().limits();
      l.of[size_t(q)].sd = v;
      session_.online.setStabilityLimits(l);
      updateStability();
    });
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
  // A new session's times start again: a zoom into the old one shows nothing.
  for (const PlotView& v : plots_) v.navigation->forget();
}

void LiveChartWindow::addFrame(const online::LiveFrame& frame) {
  if (frame.session != sessionNumber_) {
    clearTraces();
    sessionNumber_ = frame.session;
  }
  const double t = frame.seconds;
  const uint16_t stage = frame.stage();
  const bool newResults = online::isResultsStage(stage) && stage != lastStage_;
  bool legendChanged = false;
  for (int i = 0; i < kTraceCount; ++i) {
    const Trace trace = Trace(i);
    QCPGraphDataContainer& data = *plots_[0].graphs[size_t(i)]->data();
    const bool result = traceIsResult(trace);
    const auto v = (!result || newResults) ? traceValue(trace, frame) : std::nullopt;
    if (v) {
      legendChanged |= data.isEmpty();
      data.add(QCPGraphData(t, *v));
    } else if (carried_[size_t(i)] && !result) {
      data.add(QCPGraphData(t, qQNaN()));  // a gap between stages
    }
    carried_[size_t(i)] = v.has_value();
  }
  lastStage_ = stage;
  lastSeconds_ = t;
  // The log dropped its oldest frames: so do the traces.
  const auto& kept = session_.sessionLog.frames();
  if (session_.sessionLog.dropped() > 0 && !kept.empty() && kept.front().session == frame.session)
    for (int i = 0; i < kTraceCount; ++i) plots_[0].graphs[size_t(i)]->data()->removeBefore(kept.front().seconds);
  if (legendChanged)
    for (int p = 0; p < kPlotCount; ++p) updateLegend(p);
  if (isVisible()) {
    applySpan();
    updateStability();
    updateStatus();
  }
}

void LiveChartWindow::updateLegend(int p) {
  QCustomPlot* plot = plots_[size_t(p)].plot;
  bool anyResult = false;
  for (int i = 0; i < kTraceCount; ++i) {
    QCPGraph* g = plots_[size_t(p)].graphs[size_t(i)];
    const bool listed = g->visible() && !g->data()->isEmpty();
    if (listed) g->addToLegend();
    else g->removeFromLegend();
    anyResult |= g->visible() && traceIsResult(Trace(i));
  }
  plot->yAxis2->setVisible(anyResult);
  // Axis labels: the units of the traces shown on them.
  QStringList left, right;
  for (int i = 0; i < kTraceCount; ++i) {
    const TraceInfo info = traceInfo(Trace(i));
    if (!plots_[size_t(p)].graphs[size_t(i)]->visible()) continue;
    QStringList& side = info.result ? right : left;
    const QString label = info.result ? info.name + QStringLiteral("(") + info.unit + QLatin1Char(')') : info.unit;
    if (!side.contains(label)) side << label;
  }
  plot->yAxis->setLabel(left.join(QStringLiteral(", ")));
  plot->yAxis2->setLabel(right.join(QStringLiteral(", ")));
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

void LiveChartWindow::updateStability() {
  const online::StabilityWatch& watch = session_.online.stability();
  const bool judging = watch.judging();
  stabilityNote_->setText(judging ? judgingText() : noJudgementText());
  for (int q = 0; q < online::kQuantityCount; ++q) {
    StabilityRow& r = rows_[size_t(q)];
    const online::Verdict v = watch.verdict(Quantity(q));
    const QuantityText t = quantityText(Quantity(q));
    if (!judging || !v.stats.enough) {
      r.slope->setText(QStringLiteral("—"));
      r.sd->setText(QStringLiteral("—"));
      r.mark->setText(judging ? unstableText() : QString());
      r.mark->setStyleSheet(judging ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());
      continue;
    }
    r.slope->setText(common::formatPattern(v.stats.slopePerMinute, common::kP0_00) + QLatin1Char(' ') + t.slopeUnit);
    r.sd->setText(common::formatPattern(v.stats.sd, common::kP0_00) + QLatin1Char(' ') + t.sdUnit);
    r.mark->setText(v.stable ? stableText() : unstableText());
    r.mark->setStyleSheet(v.stable ? QStringLiteral("color: #008000; font-weight: bold;")
                                   : QStringLiteral("color: #b00000; font-weight: bold;"));
  }
}

void LiveChartWindow::updateStatus() {
  const online::SessionLog& log = session_.sessionLog;
  QString text = tr("本次联机已记录 %1 帧。").arg(log.frames().size());
  if (log.dropped() > 0) text += tr("记录已满 24 小时，最早的 %1 帧已删除。").arg(log.dropped());
  if (!saveMessage_.isEmpty()) text += QLatin1Char(' ') + saveMessage_;
  status_->setText(text);
}

common::Failure LiveChartWindow::saveLog(const QByteArray& path) {
  const common::Failure r = session::saveFrameCsv(session_.sessionLog, path);
  saveMessage_ = !r ? tr("记录已保存。") : tr("记录未保存: ") + saveFailureText(r);
  updateStatus();
  return r;
}

void LiveChartWindow::saveClicked() {
  QFileDialog d(this);
  const QString path = saveFileName(d,
                                    {.title = tr("保存记录"),
                                     .filters = {tr("CSV 文件 (*.csv)")},
                                     .suffix = QStringLiteral("csv"),
                                     .proposedName = tr("联机记录.csv")},
                                    runSaveDialog);
  if (!path.isEmpty()) saveLog(QFile::encodeName(path));
}

}  // namespace app
