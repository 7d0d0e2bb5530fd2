#include "app/free_plot.h"

#include "analysis/light_curves.h"
#include "app/curve_colours.h"
#include "app/plot_navigation.h"
#include "app/point_identity.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include "app/qcustomplot_include.h"

namespace app {

namespace {

using download::Quantity;

QString timeLabel() { return FreePlot::tr("日期时间"); }

// The quantities a table of the mode carries (the others stay empty in it).
bool carried(Quantity q, download::PathMode mode) {
  const bool open = mode == download::PathMode::OpenPath;
  switch (q) {
    case Quantity::Flow:
    case Quantity::Tleaf:
    case Quantity::Gs:
    case Quantity::Ci: return open;
    case Quantity::ChamberVolume:
    case Quantity::DeltaT: return !open;
    default: return true;
  }
}

// Item data: -1 for the date-time, else the quantity.
int columnCode(const PlotColumn& c) { return c.time ? -1 : int(c.quantity); }
PlotColumn columnOf(const QVariant& v) {
  const int code = v.isValid() ? v.toInt() : int(Quantity::Pn);
  return code < 0 ? PlotColumn{true} : PlotColumn{false, Quantity(code)};
}

// Each point is a copy of one small ready-drawn disc: a blit costs a
// fraction of drawing an ellipse, and a full memory stays under 100 ms.
QPixmap disc(const QColor& colour) {
  QPixmap d(5, 5);
  d.fill(Qt::transparent);
  QPainter p(&d);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(0.5, 0.5, 4, 4));
  return d;
}

// The graphs bottom to top: rows of no curve beneath, then the curve colours in order.
constexpr std::array<size_t, FreePlot::kNoCurveGraph + 1> kDrawOrder = {
    FreePlot::kNoCurveGraph, 0, 1, 2, 3, 4, 5, 6, 7};
static_assert(FreePlot::kNoCurveGraph == kCurveColourCount);

}  // namespace

QString columnLabel(const PlotColumn& c) {
  if (c.time) return timeLabel();
  return QString::fromUtf8(download::quantitySymbol(c.quantity)) + QStringLiteral(" (") +
         QString::fromUtf8(download::quantityUnit(c.quantity)) + QLatin1Char(')');
}

double columnValue(const download::Measurement& m, const PlotColumn& c) {
  if (!c.time) return m.value(c.quantity);
  return m.time.isValid() ? double(m.time.toMSecsSinceEpoch()) / 1000.0 : download::kEmpty;
}

std::vector<int> curveOfRows(const download::DataSet& data, const std::vector<analysis::LightCurve>& curves) {
  // Every row of a curve, those without a point included, as the grouping made it.
  std::vector<int> of(data.rows.size(), -1);
  for (size_t i = 0; i < curves.size(); ++i)
    for (size_t row : curves[i].memberRows)
      if (row < of.size()) of[row] = int(i);
  return of;
}

// Pixel positions of the drawn points in drawing order, bucketed in cells of
// the hover radius: a question looks at nine cells, not at every point.
struct FreePlot::HoverIndex {
  QCPRange x, y;
  QRect rect;
  uint64_t generation = ~uint64_t(0);
  int cols = 0, lines = 0;
  QPointF origin;
  std::vector<uint32_t> start;  // per cell, its first entry in items; one more at the end
  std::vector<uint32_t> items;  // drawing indices, by cell
  std::vector<QPointF> pixel;   // per drawing index
  std::vector<uint32_t> row;    // per drawing index
};

FreePlot::FreePlot(QWidget* parent)
    : QWidget(parent),
      data_(std::make_shared<download::DataSet>()),
      xList_(new QComboBox(this)),
      yList_(new QComboBox(this)),
      plot_(new QCustomPlot(this)),
      navigation_(new PlotNavigation(plot_)),
      hover_(std::make_unique<HoverIndex>()) {
  xList_->setObjectName(QStringLiteral("freeX"));
  xList_->setAccessibleName(tr("横轴数据"));
  yList_->setObjectName(QStringLiteral("freeY"));
  yList_->setAccessibleName(tr("纵轴数据"));
  plot_->setObjectName(QStringLiteral("freePlot"));
  plot_->setAccessibleName(tr("自由作图"));
  plot_->setMinimumSize(320, 240);

  auto* xLabel = new QLabel(tr("横轴(&X):"), this);
  xLabel->setBuddy(xList_);
  auto* yLabel = new QLabel(tr("纵轴(&Y):"), this);
  yLabel->setBuddy(yList_);
  auto* lists = new QHBoxLayout;
  lists->addWidget(xLabel);
  lists->addWidget(xList_, 1);
  lists->addSpacing(16);
  lists->addWidget(yLabel);
  lists->addWidget(yList_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addWidget(plot_, 1);

  // A scatter per colour, no line and no per-point items: a full memory of
  // 16,384 curves is nine graphs.
  plot_->addLayer(QStringLiteral("noCurve"), plot_->layer(QStringLiteral("main")), QCustomPlot::limBelow);
  for (size_t g = 0; g <= kNoCurveGraph; ++g) {
    QCPGraph* graph = plot_->addGraph();
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(disc(g == kNoCurveGraph ? noCurveColour() : curveColour(g))));
    graph->setAntialiasedScatters(false);
    graph->setAdaptiveSampling(true);
    if (g == kNoCurveGraph) graph->setLayer(QStringLiteral("noCurve"));
    graphs_[g] = graph;
  }
  navigation_->setHome([this] { fitRanges(); });
  plot_->installEventFilter(this);

  fillLists();
  xList_->setCurrentIndex(xList_->findData(-1));
  yList_->setCurrentIndex(yList_->findData(int(Quantity::Pn)));
  connect(xList_, &QComboBox::currentIndexChanged, this, &FreePlot::redraw);
  connect(yList_, &QComboBox::currentIndexChanged, this, &FreePlot::redraw);
  redraw();
}

FreePlot::~FreePlot() = default;

void FreePlot::fillLists() {
  const PlotColumn x = xColumn(), y = yColumn();
  for (QComboBox* list : {xList_, yList_}) {
    const QSignalBlocker block(list);
    list->clear();
    list->addItem(timeLabel(), -1);
    for (size_t i = 0; i < download::kQuantityCount; ++i) {
      const PlotColumn c{false, Quantity(i)};
      if (carried(c.quantity, data_->mode)) list->addItem(columnLabel(c), columnCode(c));
    }
  }
  // Keep the chosen columns where the new table has them.
  const int xi = xList_->findData(columnCode(x)), yi = yList_->findData(columnCode(y));
  const QSignalBlocker bx(xList_), by(yList_);
  xList_->setCurrentIndex(xi < 0 ? 0 : xi);
  yList_->setCurrentIndex(yi < 0 ? yList_->findData(int(Quantity::Pn)) : yi);
}

void FreePlot::setDataSet(std::shared_ptr<const download::DataSet> data) {
  data_ = std::move(data);
  curveOfRow_.clear();
  shown_.clear();
  // Local time to seconds costs microseconds a record: once per table, not per redraw.
  times_.resize(data_->rows.size());
  for (size_t i = 0; i < times_.size(); ++i) times_[i] = columnValue(data_->rows[i], PlotColumn{true});
  fillLists();
  redraw();
}

void FreePlot::setCurves(std::vector<int> curveOfRow, std::vector<bool> shown) {
  const bool fits = curveOfRow.size() == data_->rows.size() &&
                    std::all_of(curveOfRow.begin(), curveOfRow.end(), [&](int c) { return c < int(shown.size()); });
  curveOfRow_ = fits ? std::move(curveOfRow) : std::vector<int>();
  shown_ = fits ? std::move(shown) : std::vector<bool>();
  sortRows();
  for (size_t g = 0; g <= kNoCurveGraph; ++g) fillGraph(g);
  redrawKeepingView();
}

void FreePlot::setCurveShown(size_t curve, bool shown) {
  if (curveOfRow_.empty() || curve >= shown_.size() || shown_[curve] == shown) return;
  shown_[curve] = shown;
  fillGraph(curve % kCurveColourCount);
  redrawKeepingView();
}

void FreePlot::setColumns(const PlotColumn& x, const PlotColumn& y) {
  {
    const QSignalBlocker bx(xList_), by(yList_);
    xList_->setCurrentIndex(xList_->findData(columnCode(x)));
    yList_->setCurrentIndex(yList_->findData(columnCode(y)));
  }
  redraw();
}

PlotColumn FreePlot::xColumn() const { return columnOf(xList_->currentData()); }
PlotColumn FreePlot::yColumn() const { return columnOf(yList_->currentData()); }

int FreePlot::pointCount() const {
  int n = 0;
  for (const QCPGraph* g : graphs_) n += g->data()->size();
  return n;
}

size_t FreePlot::graphOf(size_t row) const {
  if (curveOfRow_.empty()) return 0;
  const int c = curveOfRow_[row];
  return c < 0 ? kNoCurveGraph : size_t(c) % kCurveColourCount;
}

bool FreePlot::drawn(size_t row) const {
  if (curveOfRow_.empty()) return true;
  const int c = curveOfRow_[row];
  return c < 0 || shown_[size_t(c)];
}

void FreePlot::readColumns() {
  const PlotColumn x = xColumn(), y = yColumn();
  const size_t n = data_->rows.size();
  xs_.resize(n);
  ys_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const download::Measurement& m = data_->rows[i];
    xs_[i] = x.time ? times_[i] : columnValue(m, x);
    ys_[i] = y.time ? times_[i] : columnValue(m, y);
  }
}

// Every row with both values into its colour's list, by key; rows of one key
// keep the table's order, so the later one is drawn on top.
void FreePlot::sortRows() {
  for (auto& rows : rows_) rows.clear();
  for (size_t i = 0; i < xs_.size(); ++i)
    if (std::isfinite(xs_[i]) && std::isfinite(ys_[i])) rows_[graphOf(i)].push_back(uint32_t(i));
  for (auto& rows : rows_)
    std::stable_sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return xs_[a] < xs_[b]; });
}

void FreePlot::fillGraph(size_t g) {
  QVector<QCPGraphData> points;
  points.reserve(qsizetype(rows_[g].size()));
  for (const uint32_t r : rows_[g])
    if (drawn(r)) points.append(QCPGraphData(xs_[r], ys_[r]));
  graphs_[g]->data()->set(points, true);
  ++generation_;
}

void FreePlot::fitRanges() {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const QCPGraph* g : graphs_) {
    for (const QCPGraphData& d : *g->data()) {
      x0 = std::min(x0, d.key);
      x1 = std::max(x1, d.key);
      y0 = std::min(y0, d.value);
      y1 = std::max(y1, d.value);
    }
  }
  if (x0 > x1) return;  // nothing drawn: the ranges stay
  // A margin of 3 % so points on the edge are not cut.
  const auto set = [](QCPAxis* a, double lo, double hi) {
    const double pad = hi > lo ? (hi - lo) * 0.03 : 1;
    a->setRange(lo - pad, hi + pad);
  };
  set(plot_->xAxis, x0, x1);
  set(plot_->yAxis, y0, y1);
}

void FreePlot::redraw() {
  const PlotColumn x = xColumn(), y = yColumn();
  readColumns();
  sortRows();
  for (size_t g = 0; g <= kNoCurveGraph; ++g) fillGraph(g);

  if (x.time) {
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("MM-dd\nHH:mm"));
    plot_->xAxis->setTicker(ticker);
  } else {
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
  }
  plot_->xAxis->setLabel(columnLabel(x));
  plot_->yAxis->setLabel(columnLabel(y));
  // Other columns or another table: the user's zoom meant the old ones.
  navigation_->forget();
  fitRanges();
  plot_->replot();
}

// Curves checked or unchecked: the user's zoom, if any, holds.
void FreePlot::redrawKeepingView() {
  if (!navigation_->navigated()) fitRanges();
  plot_->replot();
}

std::optional<size_t> FreePlot::rowAt(const QPointF& pos) const {
  HoverIndex& h = *hover_;
  const QCPAxis* xa = plot_->xAxis;
  const QCPAxis* ya = plot_->yAxis;
  const QRect rect = plot_->axisRect()->rect();
  if (h.generation != generation_ || h.x != xa->range() || h.y != ya->range() || h.rect != rect) {
    h.generation = generation_;
    h.x = xa->range();
    h.y = ya->range();
    h.rect = rect;
    h.pixel.clear();
    h.row.clear();
    const QRectF reach = QRectF(rect).adjusted(-kHoverRadius, -kHoverRadius, kHoverRadius, kHoverRadius);
    for (const size_t g : kDrawOrder) {
      for (const uint32_t r : rows_[g]) {
        if (!drawn(r)) continue;
        const QPointF p(xa->coordToPixel(xs_[r]), ya->coordToPixel(ys_[r]));
        if (!reach.contains(p)) continue;  // clipped: not drawn
        h.pixel.push_back(p);
        h.row.push_back(r);
      }
    }
    h.origin = reach.topLeft();
    h.cols = int(reach.width() / kHoverRadius) + 1;
    h.lines = int(reach.height() / kHoverRadius) + 1;
    h.start.assign(size_t(h.cols) * size_t(h.lines) + 1, 0);
    const auto cellOf = [&h](const QPointF& p) {
      const int cx = std::clamp(int((p.x() - h.origin.x()) / kHoverRadius), 0, h.cols - 1);
      const int cy = std::clamp(int((p.y() - h.origin.y()) / kHoverRadius), 0, h.lines - 1);
      return size_t(cy) * size_t(h.cols) + size_t(cx);
    };
    for (const QPointF& p : h.pixel) ++h.start[cellOf(p) + 1];
    for (size_t c = 1; c < h.start.size(); ++c) h.start[c] += h.start[c - 1];
    h.items.resize(h.pixel.size());
    std::vector<uint32_t> next(h.start.begin(), h.start.end() - 1);
    for (size_t i = 0; i < h.pixel.size(); ++i) h.items[next[cellOf(h.pixel[i])]++] = uint32_t(i);
  }
  if (!rect.contains(pos.toPoint()) || h.pixel.empty()) return std::nullopt;
  const int cx = int((pos.x() - h.origin.x()) / kHoverRadius), cy = int((pos.y() - h.origin.y()) / kHoverRadius);
  // The topmost mark under the cursor; failing that, the nearest point in reach.
  int64_t covering = -1, nearest = -1;
  double best = kHoverRadius * kHoverRadius;
  for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, h.lines - 1); ++y) {
    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, h.cols - 1); ++x) {
      const size_t cell = size_t(y) * size_t(h.cols) + size_t(x);
      for (uint32_t k = h.start[cell]; k < h.start[cell + 1]; ++k) {
        const uint32_t i = h.items[k];
        const QPointF d = h.pixel[i] - pos;
        const double d2 = d.x() * d.x() + d.y() * d.y();
        if (d2 <= kMarkRadius * kMarkRadius && int64_t(i) > covering) covering = i;
        if (d2 < best || (d2 == best && int64_t(i) > nearest)) {
          best = d2;
          nearest = i;
        }
      }
    }
  }
  const int64_t i = covering >= 0 ? covering : nearest;
  if (i < 0) return std::nullopt;
  return h.row[size_t(i)];
}

QString FreePlot::tipAt(const QPointF& pos) const {
  const std::optional<size_t> row = rowAt(pos);
  return row ? pointTip(data_->rows[*row]) : QString();
}

bool FreePlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_ || event->type() != QEvent::ToolTip) return QWidget::eventFilter(watched, event);
  auto* help = static_cast<QHelpEvent*>(event);
  const std::optional<size_t> row = rowAt(help->pos());
  if (!row) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Shown while the cursor stays on the point.
  const QPoint at(int(plot_->xAxis->coordToPixel(xs_[*row])), int(plot_->yAxis->coordToPixel(ys_[*row])));
  const int r = int(kHoverRadius);
  QToolTip::showText(help->globalPos(), pointTip(data_->rows[*row]), plot_,
                     QRect(at - QPoint(r, r), QSize(2 * r, 2 * r)));
  return true;
}

}  // namespace app
