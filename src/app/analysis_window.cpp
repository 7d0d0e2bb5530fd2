#include "app/analysis_window.h"

#include <QCoreApplication>

#include "app/fit_results_model.h"
#include "app/free_plot.h"
#include "app/plot_export.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include "app/qcustomplot_include.h"

namespace app {

namespace {

using analysis::Model;
using download::Quantity;

QString titleText() { return QCoreApplication::translate("AnalysisWindow", "光响应曲线 - Phylomet"); }

// Colours that stay apart from each other in print and for most colour-blind readers.
const QColor kColours[] = {{31, 119, 180}, {214, 39, 40}, {44, 160, 44},  {255, 127, 14},
                           {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {23, 190, 207}};
QColor curveColour(size_t i) { return kColours[i % std::size(kColours)]; }

// A click this close to a point (pixels) is a click on it.
constexpr double kHitRadius = 8;
constexpr int kFitLinePoints = 200;

QString axisLabel(Quantity q) {
  return QString::fromUtf8(download::quantitySymbol(q)) + QStringLiteral(" (") +
         QString::fromUtf8(download::quantityUnit(q)) + QLatin1Char(')');
}

}  // namespace

AnalysisWindow::AnalysisWindow(const download::ResultsTable& table, QWidget* parent)
    : QWidget(parent, Qt::Window), table_(table), data_(std::make_shared<download::DataSet>()),
      curveList_(new QListWidget(this)), modelList_(new QComboBox(this)), tabs_(new QTabWidget(this)),
      curvePlot_(new QCustomPlot), resultsView_(new QTableView), results_(new FitResultsModel(this)),
      freePlot_(new FreePlot), exportResultsButton_(new QPushButton(this)),
      exportFigureButton_(new QPushButton(this)), status_(new QLabel(this)), saveDialog_(new QFileDialog(this)) {
  setObjectName(QStringLiteral("AnalysisWindow"));
  setWindowTitle(titleText());
  setAccessibleName(titleText());
  resize(1280, 800);
  runSaveDialog = [](QFileDialog& d) { return d.exec() == QDialog::Accepted; };

  curveList_->setObjectName(QStringLiteral("curveList"));
  curveList_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "曲线列表"));
  curveList_->setToolTip(QCoreApplication::translate("AnalysisWindow", "勾选的曲线参加作图和拟合"));
  auto* curveLabel = new QLabel(QCoreApplication::translate("AnalysisWindow", "曲线(&C):"), this);
  curveLabel->setBuddy(curveList_);

  modelList_->setObjectName(QStringLiteral("modelList"));
  modelList_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "拟合模型"));
  modelList_->addItem(QCoreApplication::translate("AnalysisWindow", "非直角双曲线 (nrh)"), int(Model::Nrh));
  modelList_->addItem(QCoreApplication::translate("AnalysisWindow", "直角双曲线 (rh)"), int(Model::Rh));
  modelList_->addItem(QCoreApplication::translate("AnalysisWindow", "指数模型 (exp)"), int(Model::Exp));
  auto* modelLabel = new QLabel(QCoreApplication::translate("AnalysisWindow", "模型(&M):"), this);
  modelLabel->setBuddy(modelList_);

  exportResultsButton_->setObjectName(QStringLiteral("exportResults"));
  exportResultsButton_->setText(QCoreApplication::translate("AnalysisWindow", "导出结果表(&R)…"));
  exportResultsButton_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "导出结果表"));
  exportResultsButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  exportResultsButton_->setToolTip(QCoreApplication::translate("AnalysisWindow", "把拟合结果存为 CSV 文件 (Ctrl+E)"));
  exportFigureButton_->setObjectName(QStringLiteral("exportFigure"));
  exportFigureButton_->setText(QCoreApplication::translate("AnalysisWindow", "导出图形(&G)…"));
  exportFigureButton_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "导出图形"));
  exportFigureButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  exportFigureButton_->setToolTip(QCoreApplication::translate("AnalysisWindow", "把当前图形存为 PNG (300 dpi)、SVG 或 PDF 文件 (Ctrl+G)"));

  auto* side = new QVBoxLayout;
  side->addWidget(curveLabel);
  side->addWidget(curveList_, 1);
  side->addWidget(modelLabel);
  side->addWidget(modelList_);
  side->addSpacing(12);
  side->addWidget(exportResultsButton_);
  side->addWidget(exportFigureButton_);

  curvePlot_->setObjectName(QStringLiteral("curvePlot"));
  curvePlot_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "光响应曲线图"));
  curvePlot_->setToolTip(QCoreApplication::translate("AnalysisWindow", "单击测量点: 不参加拟合 (空心) 或重新参加"));
  curvePlot_->setMinimumSize(400, 260);
  curvePlot_->xAxis->setLabel(axisLabel(Quantity::PAR));
  curvePlot_->yAxis->setLabel(axisLabel(Quantity::Pn));
  curvePlot_->legend->setVisible(true);
  curvePlot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
  curvePlot_->legend->setBrush(QColor(255, 255, 255, 220));
  // Zero photosynthesis: where light compensation lies.
  auto* zero = new QCPItemStraightLine(curvePlot_);
  zero->point1->setCoords(0, 0);
  zero->point2->setCoords(1, 0);
  zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));

  resultsView_->setObjectName(QStringLiteral("resultsView"));
  resultsView_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "拟合结果表"));
  resultsView_->setModel(results_);
  resultsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultsView_->setAlternatingRowColors(true);
  resultsView_->verticalHeader()->setVisible(false);
  resultsView_->horizontalHeader()->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "拟合结果表表头"));
  resultsView_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* split = new QSplitter(Qt::Vertical);
  split->setObjectName(QStringLiteral("curveSplit"));
  split->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "图形与结果表"));
  split->addWidget(curvePlot_);
  split->addWidget(resultsView_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setSizes({600, 180});
  freePlot_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "自由作图页"));
  tabs_->setObjectName(QStringLiteral("analysisTabs"));
  tabs_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "分析页"));
  tabs_->addTab(split, QCoreApplication::translate("AnalysisWindow", "光响应曲线(&1)"));
  tabs_->addTab(freePlot_, QCoreApplication::translate("AnalysisWindow", "自由作图(&2)"));

  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setAccessibleName(QCoreApplication::translate("AnalysisWindow", "状态"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  saveDialog_->setObjectName(QStringLiteral("analysisSaveDialog"));
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setFileMode(QFileDialog::AnyFile);
  saveDialog_->setOption(QFileDialog::DontUseNativeDialog);

  auto* body = new QHBoxLayout;
  body->addLayout(side);
  body->addWidget(tabs_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(status_);
  curveList_->setMaximumWidth(240);
  modelList_->setMaximumWidth(240);

  connect(&table_, &QAbstractItemModel::modelReset, this, &AnalysisWindow::reload);
  connect(curveList_, &QListWidget::itemChanged, this, &AnalysisWindow::curveChecked);
  connect(modelList_, &QComboBox::currentIndexChanged, this,
          [this] { setModel(Model(modelList_->currentData().toInt())); });
  connect(curvePlot_, &QCustomPlot::mousePress, this, &AnalysisWindow::plotClicked);
  connect(exportResultsButton_, &QPushButton::clicked, this, &AnalysisWindow::exportResultsClicked);
  connect(exportFigureButton_, &QPushButton::clicked, this, &AnalysisWindow::exportFigureClicked);
  reload();
}

AnalysisWindow::~AnalysisWindow() = default;

void AnalysisWindow::reload() {
  auto data = std::make_shared<download::DataSet>(table_.dataSet());
  curves_ = analysis::lightCurves(*data);
  data_ = std::move(data);
  excluded_.assign(curves_.size(), analysis::PointMask());
  for (size_t i = 0; i < curves_.size(); ++i) excluded_[i].assign(curves_[i].points.size(), false);
  shown_.assign(curves_.size(), true);
  {
    const QSignalBlocker block(curveList_);
    curveList_->clear();
    for (size_t i = 0; i < curves_.size(); ++i) {
      auto* item = new QListWidgetItem(
          QStringLiteral("%1 (%2)").arg(curves_[i].nameText()).arg(curves_[i].points.size()), curveList_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
      item->setForeground(curveColour(i));
      item->setData(Qt::AccessibleTextRole, item->text());
    }
  }
  refitAll();
  freePlot_->setDataSet(data_);
  const bool open = data_->mode == common::PathMode::OpenPath;
  if (!table_.filled()) say(QCoreApplication::translate("AnalysisWindow", "表格中还没有数据。"));
  else
    say(QCoreApplication::translate("AnalysisWindow", "%1表格: %2 条曲线, %3 个测量")
            .arg(open ? QCoreApplication::translate("AnalysisWindow", "开路") : QCoreApplication::translate("AnalysisWindow", "闭路"))
            .arg(curves_.size())
            .arg(data_->rows.size()));
}

void AnalysisWindow::setModel(Model m) {
  if (modelList_->currentData().toInt() != int(m)) {
    const QSignalBlocker block(modelList_);
    modelList_->setCurrentIndex(modelList_->findData(int(m)));
  }
  if (m == model_) return;
  model_ = m;
  refitAll();
}

void AnalysisWindow::refitAll() {
  fits_.clear();
  for (size_t i = 0; i < curves_.size(); ++i) fits_.push_back(analysis::fitLightCurve(curves_[i].points, model_, excluded_[i]));
  showResults();
  redrawCurves();
}

void AnalysisWindow::refit(size_t curve) {
  fits_[curve] = analysis::fitLightCurve(curves_[curve].points, model_, excluded_[curve]);
  showResults();
  redrawCurves();
}

void AnalysisWindow::showResults() {
  std::vector<analysis::CurveFit> rows;
  for (size_t i = 0; i < curves_.size(); ++i)
    if (shown_[i]) rows.push_back({curves_[i], fits_[i]});
  results_->setFits(rows);
}

void AnalysisWindow::redrawCurves() {
  curvePlot_->clearGraphs();
  double parMax = 0, pnMin = 0, pnMax = 0;
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (!shown_[i]) continue;
    const analysis::LightCurve& c = curves_[i];
    const QColor colour = curveColour(i);
    QCPGraph* in = curvePlot_->addGraph();
    in->setName(c.nameText());
    in->setLineStyle(QCPGraph::lsNone);
    in->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 8));
    QCPGraph* out = curvePlot_->addGraph();
    out->removeFromLegend();
    out->setLineStyle(QCPGraph::lsNone);
    out->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour, 1.5), Qt::white, 8));
    for (size_t p = 0; p < c.points.size(); ++p) {
      const analysis::LightPoint& pt = c.points[p];
      if (!std::isfinite(pt.par) || !std::isfinite(pt.pn)) continue;
      (excluded_[i][p] ? out : in)->addData(pt.par, pt.pn);
      parMax = std::max(parMax, pt.par);
      pnMin = std::min(pnMin, pt.pn);
      pnMax = std::max(pnMax, pt.pn);
    }
    const analysis::FitResult& f = fits_[i];
    if (!f.ok()) continue;
    QCPGraph* line = curvePlot_->addGraph();
    line->removeFromLegend();
    line->setPen(QPen(colour, 2));
    const double top = std::max(parMax, 1.0) * 1.05;
    for (int k = 0; k <= kFitLinePoints; ++k) {
      const double par = top * k / kFitLinePoints;
      line->addData(par, analysis::netRate(f.model, f.estimate, par));
    }
  }
  const double padX = std::max(parMax, 100.0) * 0.04, padY = std::max(pnMax - pnMin, 1.0) * 0.06;
  curvePlot_->xAxis->setRange(-padX, std::max(parMax, 100.0) + padX);
  curvePlot_->yAxis->setRange(pnMin - padY, pnMax + padY);
  curvePlot_->replot();
}

bool AnalysisWindow::isExcluded(size_t curve, size_t point) const {
  return curve < excluded_.size() && point < excluded_[curve].size() && excluded_[curve][point];
}

void AnalysisWindow::togglePoint(size_t curve, size_t point) {
  if (!(curve < curves_.size() && point < curves_[curve].points.size())) return;
  excluded_[curve][point] = !excluded_[curve][point];
  refit(curve);
}

bool AnalysisWindow::pointAt(const QPointF& pos, size_t* curve, size_t* point) const {
  double best = kHitRadius * kHitRadius;
  bool found = false;
  for (size_t i = 0; i < curves_.size(); ++i) {
    if (!shown_[i]) continue;
    for (size_t p = 0; p < curves_[i].points.size(); ++p) {
      const analysis::LightPoint& pt = curves_[i].points[p];
      if (!std::isfinite(pt.par) || !std::isfinite(pt.pn)) continue;
      const double dx = curvePlot_->xAxis->coordToPixel(pt.par) - pos.x();
      const double dy = curvePlot_->yAxis->coordToPixel(pt.pn) - pos.y();
      if (dx * dx + dy * dy <= best) {
        best = dx * dx + dy * dy;
        *curve = i;
        *point = p;
        found = true;
      }
    }
  }
  return found;
}

void AnalysisWindow::plotClicked(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  size_t curve = 0, point = 0;
  if (pointAt(event->position(), &curve, &point)) togglePoint(curve, point);
}

void AnalysisWindow::curveChecked(QListWidgetItem* item) {
  const int row = curveList_->row(item);
  if (row < 0 || size_t(row) >= shown_.size()) return;
  shown_[size_t(row)] = item->checkState() == Qt::Checked;
  showResults();
  redrawCurves();
}

void AnalysisWindow::say(const QString& text) { status_->setText(text); }

download::SaveResult AnalysisWindow::exportResults(const QString& path) {
  // UTF-8 with a byte-order mark, so spreadsheets read the names right.
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + results_->csv();
  download::SaveResult r = download::saveBytes(QFile::encodeName(path), [&bytes](const auto& sink) {
    return sink(bytes.constData(), bytes.size());
  });
  say(r.ok ? QCoreApplication::translate("AnalysisWindow", "结果表已保存: ") + QFileInfo(path).fileName() : QCoreApplication::translate("AnalysisWindow", "结果表未保存: ") + r.error);
  return r;
}

download::SaveResult AnalysisWindow::exportFigure(const QString& path) {
  const std::optional<FigureFormat> format = figureFormatOf(path);
  download::SaveResult r{false, QCoreApplication::translate("AnalysisWindow", "文件名须以 .png、.svg 或 .pdf 结尾")};
  QCustomPlot& plot = tabs_->currentWidget() == freePlot_ ? *freePlot_->plot() : *curvePlot_;
  if (format) r = saveFigure(plot, *format, path);
  say(r.ok ? QCoreApplication::translate("AnalysisWindow", "图形已保存: ") + QFileInfo(path).fileName() : QCoreApplication::translate("AnalysisWindow", "图形未保存: ") + r.error);
  return r;
}

bool AnalysisWindow::askPath(const QString& title, const QStringList& filters, const QString& suffix, QString* path) {
  saveDialog_->setWindowTitle(title);
  saveDialog_->setNameFilters(filters);
  saveDialog_->setDefaultSuffix(suffix);
  if (!runSaveDialog(*saveDialog_)) return false;
  const QStringList files = saveDialog_->selectedFiles();
  if (files.isEmpty()) return false;
  *path = files.first();
  return true;
}

void AnalysisWindow::exportResultsClicked() {
  QString path;
  if (askPath(QCoreApplication::translate("AnalysisWindow", "导出拟合结果表"), {QCoreApplication::translate("AnalysisWindow", "CSV 文件 (*.csv)")}, QStringLiteral("csv"), &path))
    exportResults(path);
}

void AnalysisWindow::exportFigureClicked() {
  const QStringList filters = {QCoreApplication::translate("AnalysisWindow", "PNG 图像, 300 dpi (*.png)"), QCoreApplication::translate("AnalysisWindow", "SVG 矢量图 (*.svg)"),
                               QCoreApplication::translate("AnalysisWindow", "PDF 矢量图 (*.pdf)")};
  QString path;
  if (!askPath(QCoreApplication::translate("AnalysisWindow", "导出图形"), filters, QString(), &path)) return;
  // A name without its ending takes the one of the chosen kind.
  if (!figureFormatOf(path)) {
    const int kind = int(filters.indexOf(saveDialog_->selectedNameFilter()));
    path += kind == 1 ? QStringLiteral(".svg") : kind == 2 ? QStringLiteral(".pdf") : QStringLiteral(".png");
  }
  exportFigure(path);
}

}  // namespace app
