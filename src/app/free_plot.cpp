#include "app/free_plot.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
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

FreePlot::FreePlot(QWidget* parent)
    : QWidget(parent),
      data_(std::make_shared<download::DataSet>()),
      xList_(new QComboBox(this)),
      yList_(new QComboBox(this)),
      plot_(new QCustomPlot(this)) {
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

  // One scatter, no line and no per-point items: a full memory stays smooth.
  QCPGraph* g = plot_->addGraph();
  g->setLineStyle(QCPGraph::lsNone);
  // Each point is a copy of one small ready-drawn disc: a blit costs a
  // fraction of drawing an ellipse, and 131,072 points stay under 100 ms.
  QPixmap disc(5, 5);
  disc.fill(Qt::transparent);
  {
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(31, 119, 180));
    p.drawEllipse(QRectF(0.5, 0.5, 4, 4));
  }
  g->setScatterStyle(QCPScatterStyle(disc));
  g->setAntialiasedScatters(false);
  g->setAdaptiveSampling(true);

  fillLists();
  xList_->setCurrentIndex(xList_->findData(-1));
  yList_->setCurrentIndex(yList_->findData(int(Quantity::Pn)));
  connect(xList_, &QComboBox::currentIndexChanged, this, &FreePlot::redraw);
  connect(yList_, &QComboBox::currentIndexChanged, this, &FreePlot::redraw);
  redraw();
}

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
  // Local time to seconds costs microseconds a record: once per table, not per redraw.
  times_.resize(data_->rows.size());
  for (size_t i = 0; i < times_.size(); ++i) times_[i] = columnValue(data_->rows[i], PlotColumn{true});
  fillLists();
  redraw();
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

int FreePlot::pointCount() const { return plot_->graph(0)->data()->size(); }

void FreePlot::redraw() {
  const PlotColumn x = xColumn(), y = yColumn();
  QVector<QCPGraphData> points;
  points.reserve(qsizetype(data_->rows.size()));
  for (size_t i = 0; i < data_->rows.size(); ++i) {
    const download::Measurement& m = data_->rows[i];
    const double kx = x.time ? times_[i] : columnValue(m, x), vy = y.time ? times_[i] : columnValue(m, y);
    if (std::isfinite(kx) && std::isfinite(vy)) points.append(QCPGraphData(kx, vy));
  }
  plot_->graph(0)->data()->set(points, false);

  if (x.time) {
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("MM-dd\nHH:mm"));
    plot_->xAxis->setTicker(ticker);
  } else {
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
  }
  plot_->xAxis->setLabel(columnLabel(x));
  plot_->yAxis->setLabel(columnLabel(y));
  plot_->rescaleAxes();
  // A margin of 3 % so points on the edge are not cut.
  for (QCPAxis* a : {plot_->xAxis, plot_->yAxis}) {
    const QCPRange r = a->range();
    const double pad = r.size() > 0 ? r.size() * 0.03 : 1;
    a->setRange(r.lower - pad, r.upper + pad);
  }
  plot_->replot();
}

}  // namespace app
