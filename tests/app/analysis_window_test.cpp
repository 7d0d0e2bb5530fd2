// The analysis window over the simulated instrument's sample memory: the
// curves, the results against the fit table, points left out and put back,
// the table refilled in the other mode, the free plot and every export.
#include "app/analysis_window.h"
#include "app/fit_results_model.h"
#include "app/free_plot.h"
#include "app/plot_export.h"
#include "download/csv_reader.h"
#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include "app/qcustomplot_include.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using analysis::Model;
using download::PathMode;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A cell as a CSV file holds it (quoted when it must be), made here apart
// from the window's own reading of the fit table.
QByteArray csvCell(const QString& text) {
  QByteArray b = text.toUtf8();
  if (!b.contains(',') && !b.contains('"') && !b.contains('\n')) return b;
  return '"' + b.replace("\"", "\"\"") + '"';
}

int curveGraphs(QCustomPlot* plot);

struct AnalysisWindowTest : ::testing::Test {
  const QByteArray image = sim::sampleMemory();
  download::ResultsTable table;
  std::unique_ptr<app::AnalysisWindow> window;
  QTemporaryDir dir;

  void fill(PathMode mode) {
    table.fill(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), mode);
  }
  void SetUp() override {
    fill(PathMode::OpenPath);
    window = std::make_unique<app::AnalysisWindow>(table);
    window->runFigureDialog = [](app::FigureOptionsDialog&) { return true; };  // the last size, as shown
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
  }

  // The results view's rows as CSV lines of their exact cells.
  QList<QByteArray> shownRows() const {
    QList<QByteArray> rows;
    const QAbstractItemModel* m = window->resultsView()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QByteArray line;
      for (int c = 0; c < m->columnCount(); ++c) {
        if (c) line += ',';
        line += csvCell(m->index(r, c).data(app::FitResultsModel::kExactRole).toString());
      }
      rows.append(line);
    }
    return rows;
  }
  // What `phylomet-cli fit` prints for the table, without its header.
  QList<QByteArray> fitRows(Model model) const {
    QList<QByteArray> lines = analysis::fitTableCsv(table.dataSet(), model).split('\n');
    lines.removeFirst();
    lines.removeLast();  // after the last "\n"
    return lines;
  }
  QStringList listed() const {
    QStringList items;
    for (int i = 0; i < window->curveList()->count(); ++i) items << window->curveList()->item(i)->text();
    return items;
  }
  // Clicks the plot where a curve's point is drawn.
  void clickPoint(size_t curve, size_t point) {
    const analysis::LightPoint& pt = window->curves()[curve].points[point];
    QCustomPlot* plot = window->curvePlot();
    const QPoint at(qRound(plot->xAxis->coordToPixel(pt.par)), qRound(plot->yAxis->coordToPixel(pt.pn)));
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
  }
};

TEST_F(AnalysisWindowTest, ListsTheCurvesAndShowsTheFitTableOfEachModel) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("光响应曲线 - Phylomet"));
  const std::vector<analysis::LightCurve> curves = analysis::lightCurves(table.dataSet());
  ASSERT_GE(curves.size(), 3u);
  QStringList expected;
  for (const auto& c : curves) expected << QStringLiteral("%1 (%2)").arg(c.nameText()).arg(c.points.size());
  EXPECT_EQ(listed(), expected);
  EXPECT_EQ(listed().value(0), QStringLiteral("LEAF (8)"));
  for (int i = 0; i < window->curveList()->count(); ++i)
    EXPECT_EQ(window->curveList()->item(i)->checkState(), Qt::Checked);

  // The model list, row for row against the fit table.
  for (Model model : {Model::Rh, Model::Exp, Model::Nrh}) {
    window->modelList()->setCurrentIndex(window->modelList()->findData(int(model)));
    SCOPED_TRACE(analysis::modelName(model));
    EXPECT_EQ(window->model(), model);
    EXPECT_EQ(shownRows(), fitRows(model));
  }
  // The plot: per curve its points and a fitted line, axes with their units.
  QCustomPlot* plot = window->curvePlot();
  EXPECT_EQ(plot->xAxis->label(), QStringLiteral("PAR (umol/m2/s)"));
  EXPECT_EQ(plot->yAxis->label(), QStringLiteral("Pn (umol/m2/s)"));
  EXPECT_EQ(curveGraphs(plot), int(3 * curves.size()));
  EXPECT_EQ(plot->graph(0)->data()->size(), int(curves[0].points.size()));

  // An unchecked curve leaves the plot and the table.
  window->curveList()->item(1)->setCheckState(Qt::Unchecked);
  QList<QByteArray> rest = fitRows(Model::Nrh);
  rest.removeAt(1);
  EXPECT_EQ(shownRows(), rest);
  EXPECT_EQ(curveGraphs(plot), int(3 * (curves.size() - 1)));
}

// The rows `phylomet-cli fit --model all|best [--ci]` prints, without the header.
QList<QByteArray> choiceRows(const download::DataSet& data, bool bestOnly, bool intervals) {
  analysis::FitChoice choice = *analysis::parseFitChoice(bestOnly ? "best" : "all");
  choice.intervals = intervals;
  QList<QByteArray> lines = analysis::fitTableCsv(analysis::fitCurves(data, choice)).split('\n');
  lines.removeFirst();
  lines.removeLast();
  return lines;
}

TEST_F(AnalysisWindowTest, ComparesEveryModelAndGivesIntervalsOnRequest) {
  QComboBox* models = window->modelList();
  const int all = models->findText(QStringLiteral("(all)"), Qt::MatchEndsWith);
  const int best = models->findText(QStringLiteral("(best)"), Qt::MatchEndsWith);
  ASSERT_GE(all, 0);
  ASSERT_GE(best, 0);
  models->setCurrentIndex(all);
  EXPECT_TRUE(window->comparing());
  const QList<QByteArray> rows = choiceRows(table.dataSet(), false, false);
  EXPECT_EQ(rows.size(), 12);
  EXPECT_EQ(shownRows(), rows);
  EXPECT_TRUE(shownRows()[3].startsWith("LEAF,open,ye,"));
  // The plot draws each curve's best: three graphs per curve as before.
  EXPECT_EQ(curveGraphs(window->curvePlot()), 9);

  window->intervalsBox()->setChecked(true);
  EXPECT_EQ(shownRows(), choiceRows(table.dataSet(), false, true));
  models->setCurrentIndex(best);
  EXPECT_EQ(shownRows(), choiceRows(table.dataSet(), true, true));

  // A point left out refits its curve's models; the other curves keep theirs.
  const QList<QByteArray> before = shownRows();
  clickPoint(0, 0);
  ASSERT_TRUE(window->isExcluded(0, 0));
  const QList<QByteArray> after = shownRows();
  ASSERT_EQ(after.size(), 3);
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after.mid(1), before.mid(1));
  clickPoint(0, 0);
  EXPECT_EQ(shownRows(), before);

  // One model again, intervals off: the plain table.
  window->setModel(Model::Nrh);
  EXPECT_FALSE(window->comparing());
  window->intervalsBox()->setChecked(false);
  EXPECT_EQ(shownRows(), fitRows(Model::Nrh));
}

TEST_F(AnalysisWindowTest, APointClickedIsLeftOutOfItsFitAndPutBack) {
  const QList<QByteArray> before = shownRows();
  ASSERT_EQ(before, fitRows(Model::Nrh));
  const analysis::LightCurve leaf = window->curves()[0];
  // The brightest point of LEAF, on the plateau where the curves lie apart.
  clickPoint(0, 0);
  ASSERT_TRUE(window->isExcluded(0, 0));
  EXPECT_FALSE(window->isExcluded(0, 1));

  analysis::PointMask mask(leaf.points.size(), false);
  mask[0] = true;
  const analysis::FitResult without = analysis::fitLightCurve(leaf.points, Model::Nrh, mask);
  EXPECT_EQ(without.n, int(leaf.points.size()) - 1);
  QList<QByteArray> expected = before;
  analysis::CurveFit row{leaf, without};
  const download::Measurement first = table.dataSet().rows[leaf.rows[0]];
  row.leftOut = first.nameText() + QString::number(first.fileNumber).rightJustified(4, QLatin1Char('0'));
  expected[0] = analysis::fitTableCsv({row}).split('\n').value(1);
  EXPECT_TRUE(expected[0].endsWith(",LEAF0001")) << expected[0].toStdString();
  EXPECT_EQ(shownRows(), expected);
  EXPECT_NE(shownRows()[0], before[0]);
  // Drawn hollow: one point in the curve's graph of points left out.
  EXPECT_EQ(window->curvePlot()->graph(0)->data()->size(), int(leaf.points.size()) - 1);
  EXPECT_EQ(window->curvePlot()->graph(1)->data()->size(), 1);

  clickPoint(0, 0);
  EXPECT_FALSE(window->isExcluded(0, 0));
  EXPECT_EQ(shownRows(), before);
  EXPECT_EQ(window->curvePlot()->graph(1)->data()->size(), 0);

  // A click on empty plot space changes nothing.
  QTest::mouseClick(window->curvePlot(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(shownRows(), before);
}

TEST_F(AnalysisWindowTest, FollowsTheTableRefilledInTheOtherMode) {
  clickPoint(0, 0);
  fill(PathMode::ClosedPath);
  const std::vector<analysis::LightCurve> curves = analysis::lightCurves(table.dataSet());
  ASSERT_FALSE(curves.empty());
  EXPECT_EQ(curves[0].nameText(), QStringLiteral("A1"));
  EXPECT_EQ(listed().value(0), QStringLiteral("A1 (%1)").arg(curves[0].points.size()));
  EXPECT_EQ(window->curveList()->count(), int(curves.size()));
  EXPECT_EQ(shownRows(), fitRows(Model::Nrh)) << "the closed path shows other records";
  EXPECT_TRUE(window->statusLine()->text().startsWith(QStringLiteral("闭路表格")));

  // The free plot offers the closed path's columns.
  QComboBox* x = window->freePlot()->xList();
  EXPECT_GE(x->findText(QStringLiteral("Δt (s)")), 0);
  EXPECT_LT(x->findText(QStringLiteral("Gs (mmol/m2/s)")), 0);

  // Back in the open path, LEAF's point is still out: the mark is its record's.
  fill(PathMode::OpenPath);
  EXPECT_EQ(listed().value(0), QStringLiteral("LEAF (8)"));
  EXPECT_TRUE(window->isExcluded(0, 0));
  EXPECT_EQ(shownRows().mid(1), fitRows(Model::Nrh).mid(1));
}

TEST_F(AnalysisWindowTest, TheFreePlotDrawsEveryRecordWithBothValues) {
  app::FreePlot* free = window->freePlot();
  const download::DataSet data = table.dataSet();
  struct Case {
    app::PlotColumn x, y;
  };
  using Q = download::Quantity;
  for (const Case& c :
       {Case{{true}, {false, Q::Pn}}, Case{{false, Q::Pn}, {false, Q::Gs}}, Case{{false, Q::PAR}, {false, Q::Ci}}}) {
    free->setColumns(c.x, c.y);
    std::vector<std::pair<double, double>> expected, drawn;
    for (const auto& m : data.rows) {
      const double x = app::columnValue(m, c.x), y = app::columnValue(m, c.y);
      if (std::isfinite(x) && std::isfinite(y)) expected.emplace_back(x, y);
    }
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(free->pointCount(), int(expected.size()));
    for (size_t g = 0; g <= app::FreePlot::kNoCurveGraph; ++g)
      for (const QCPGraphData& d : *free->colourGraph(g)->data()) drawn.emplace_back(d.key, d.value);
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(free->plot()->xAxis->label(), app::columnLabel(c.x));
    EXPECT_EQ(free->plot()->yAxis->label(), app::columnLabel(c.y));
    EXPECT_EQ(bool(free->plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()), c.x.time);
  }
}

TEST_F(AnalysisWindowTest, ExportsReplaceAFileWholeAndAreReadable) {
  const QByteArray old(200000, 'x');  // longer than any export: a tail left would show
  struct Case {
    const char* name;
    std::function<void(const QByteArray&)> check;
  };
  const Case cases[] = {
      {"fits.csv",
       [&](const QByteArray& b) { EXPECT_EQ(b, "\xEF\xBB\xBF" + analysis::fitTableCsv(table.dataSet(), Model::Nrh)); }},
      {"curves.png",
       [](const QByteArray& b) {
         QBuffer buf;
         buf.setData(b);
         QImageReader reader(&buf, "png");
         const QImage img = reader.read();
         EXPECT_EQ(img.size(), QSize(2000, 1500));
         EXPECT_EQ(img.dotsPerMeterX(), 11811);  // 300 dpi
         EXPECT_EQ(img.dotsPerMeterY(), 11811);
       }},
      {"curves.svg",
       [](const QByteArray& b) {
         QXmlStreamReader xml(b);
         int shapes = 0;
         QString root;
         while (!xml.atEnd()) {
           xml.readNext();
           if (xml.isStartElement() && root.isEmpty()) root = xml.name().toString();
           const auto n = xml.name();
           if (xml.isStartElement() && (n == u"path" || n == u"polyline" || n == u"circle")) ++shapes;
         }
         EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
         EXPECT_EQ(root, QStringLiteral("svg"));
         EXPECT_GT(shapes, 20) << "vectors, not one picture";
       }},
      {"curves.pdf",
       [](const QByteArray& b) {
         EXPECT_TRUE(b.startsWith("%PDF-"));
         EXPECT_TRUE(b.trimmed().endsWith("%%EOF"));
         EXPECT_FALSE(b.contains("/Subtype /Image")) << "vectors, not one picture";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    const common::Failure r =
        path.endsWith(QStringLiteral(".csv")) ? window->exportResults(path) : window->exportFigure(path);
    ASSERT_FALSE(r) << r.reason().toStdString();
    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.contains(old.left(64)));
    c.check(bytes);
    EXPECT_TRUE(window->statusLine()->text().contains(QString::fromLatin1(c.name)));
  }
  // Only what was asked for is in the folder: no temporary left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);

  // A folder that is not there: a message and no file, for every kind.
  for (const char* name : {"fits.csv", "curves.png", "curves.svg", "curves.pdf"}) {
    const QString bad = dir.filePath(QStringLiteral("no/such/") + QLatin1String(name));
    const common::Failure r =
        bad.endsWith(QStringLiteral(".csv")) ? window->exportResults(bad) : window->exportFigure(bad);
    EXPECT_TRUE(r) << name;
    EXPECT_FALSE(QFile::exists(bad)) << name;
    const QString said = window->statusLine()->text();
    EXPECT_TRUE(said.startsWith(bad.endsWith(QStringLiteral(".csv")) ? QStringLiteral("结果表未保存: ")
                                                                     : QStringLiteral("图形未保存: ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String(name))) << said.toStdString();
  }
}

TEST_F(AnalysisWindowTest, TheExportButtonsAskForANameAndTheFreePlotIsExportedFromItsTab) {
  // Through the buttons and their shortcuts: a name without ending takes the kind chosen.
  const QString svgPath = dir.filePath(QStringLiteral("free"));
  window->tabs()->setCurrentIndex(1);
  window->runSaveDialog = [&](QFileDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("导出图形"));
    d.selectFile(svgPath);
    d.selectNameFilter(d.nameFilters().value(1));
    return true;
  };
  EXPECT_EQ(window->exportFigureButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
  window->exportFigureButton()->click();
  const QByteArray svg = readAll(svgPath + QStringLiteral(".svg"));
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains(QStringLiteral("日期时间").toUtf8())) << "the free plot's axis, not the curves'";

  const QString csvPath = dir.filePath(QStringLiteral("r.csv"));
  window->runSaveDialog = [&](QFileDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("导出拟合结果表"));
    d.selectFile(csvPath);
    return true;
  };
  EXPECT_EQ(window->exportResultsButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
  window->exportResultsButton()->click();
  EXPECT_TRUE(readAll(csvPath).startsWith("\xEF\xBB\xBFname,mode,model,"));

  // Cancelled: nothing written, nothing said.
  const QString said = window->statusLine()->text();
  window->runSaveDialog = [&](QFileDialog& d) {
    d.selectFile(dir.filePath(QStringLiteral("never.csv")));
    return false;
  };
  window->exportResultsButton()->click();
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.csv"))));
  EXPECT_EQ(window->statusLine()->text(), said);
}

// Points drawn on the curve plot, every graph together.
// Graphs of the curves: the selected curve's band lies apart, on a layer of its own.
int curveGraphs(QCustomPlot* plot) {
  int n = 0;
  for (int g = 0; g < plot->graphCount(); ++g) n += plot->graph(g)->layer()->name() != QStringLiteral("band");
  return n;
}

int drawnPoints(QCustomPlot* plot) {
  int n = 0;
  for (int g = 0; g < plot->graphCount(); ++g)
    if (plot->graph(g)->lineStyle() == QCPGraph::lsNone) n += plot->graph(g)->data()->size();
  return n;
}

int pointsOf(const std::vector<analysis::LightCurve>& curves, const std::vector<size_t>& which) {
  int n = 0;
  for (size_t i : which) n += int(curves[i].points.size());
  return n;
}

// Many curves (a season of light curves): a few graphs for all of them, every
// point drawn once, no legend; a curve unchecked takes its points along.
TEST_F(AnalysisWindowTest, ManyCurvesAreDrawnByColourWithEveryPoint) {
  // The sample's open-path records renamed by eights: C0000, C0001, ...
  std::vector<QByteArray> open;
  download::WalkStoredRecords(
      reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), PathMode::OpenPath,
      [&](const download::StoredRecord& r) { open.emplace_back(reinterpret_cast<const char*>(r.bytes()), 64); });
  ASSERT_FALSE(open.empty());
  QByteArray many;
  constexpr int kCurves = 300;
  for (int i = 0; i < kCurves * 8; ++i) {
    QByteArray r = open[size_t(i) % open.size()];
    const QByteArray name = QByteArray("C") + QByteArray::number(i / 8).rightJustified(4, '0') + "   ";
    r.replace(int(download::rec::FileName), int(download::rec::FileNameSize), name.left(8));
    many.append(r);
  }
  table.fill(reinterpret_cast<const uint8_t*>(many.constData()), size_t(many.size()), PathMode::OpenPath);
  const std::vector<analysis::LightCurve>& curves = window->curves();
  ASSERT_EQ(curves.size(), size_t(kCurves));
  std::vector<size_t> all(curves.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;

  QCustomPlot* plot = window->curvePlot();
  EXPECT_LE(curveGraphs(plot), 16) << "points in and out of the fit, per colour";
  EXPECT_FALSE(plot->legend->visible());
  EXPECT_EQ(drawnPoints(plot), pointsOf(curves, all));

  // A click redraws only its curve's colour: the plot must look as drawn whole.
  const auto drawnAsWhole = [plot] {
    QCoreApplication::processEvents();
    const QImage clicked = plot->grab().toImage();
    plot->replot();
    return clicked == plot->grab().toImage();
  };
  const QList<QByteArray> rows = fitRows(Model::Nrh);
  window->curveList()->item(7)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(drawnAsWhole());
  QList<QByteArray> without7 = rows;
  without7.removeAt(7);
  EXPECT_EQ(shownRows(), without7);
  window->curveList()->item(7)->setCheckState(Qt::Checked);
  EXPECT_TRUE(drawnAsWhole());
  EXPECT_EQ(shownRows(), rows);
  EXPECT_EQ(drawnPoints(plot), pointsOf(curves, all));

  window->curveList()->item(7)->setCheckState(Qt::Unchecked);
  all.erase(all.begin() + 7);
  EXPECT_EQ(drawnPoints(plot), pointsOf(curves, all));
  EXPECT_EQ(window->resultsView()->model()->rowCount(), kCurves - 1);

  // A point left out is drawn hollow, in its colour's graph of points left out.
  window->togglePoint(0, 0);
  EXPECT_TRUE(drawnAsWhole());
  int hollow = 0;
  for (int g = 1; g < curveGraphs(plot); g += 2) hollow += plot->graph(g)->data()->size();
  EXPECT_EQ(hollow, 1);
  EXPECT_EQ(drawnPoints(plot), pointsOf(curves, all));
  EXPECT_NE(shownRows()[0], rows[0]) << "curve 0 fitted again without its point";
}

// A value no leaf gives (a typing slip, a broken file) keeps its curve off the
// plot and says so; the other curves keep axes they can be read on.
TEST_F(AnalysisWindowTest, ACurveWithAnImplausibleValueIsNotDrawnAndSaysWhy) {
  const QList<QByteArray> lines = download::csvBytes(table).split('\n');
  const std::vector<analysis::LightCurve> curves = window->curves();
  ASSERT_GE(curves.size(), 3u);
  std::vector<size_t> others;
  for (size_t i = 0; i < curves.size(); ++i)
    if (i != 1) others.push_back(i);
  const double parTop = window->curvePlot()->xAxis->range().upper;
  struct Case {
    int column;  // PAR 6, Pn 13
    const char* value;
    const char* said;
  };
  const Case cases[] = {{13, "1e308", "Pn 超出"},
                        {13, "-1e308", "Pn 超出"},
                        {6, "1e300", "PAR 超出"},
                        {13, "250000", "Pn 超出"},
                        {6, "-5000", "PAR 超出"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    QList<QByteArray> edited = lines;
    QByteArray& line = edited[qsizetype(curves[1].rows[0]) + 1];  // after the header
    ASSERT_FALSE(line.contains('"'));
    QList<QByteArray> cells = line.split(',');
    cells[c.column] = c.value;
    line = cells.join(',');
    download::CsvData csv = download::readCsv(edited.join('\n'));
    ASSERT_TRUE(csv.ok()) << csv.error.toStdString();
    table.showCsv(std::move(csv));
    ASSERT_EQ(window->curves().size(), curves.size());

    QCustomPlot* plot = window->curvePlot();
    EXPECT_EQ(drawnPoints(plot), pointsOf(curves, others));
    EXPECT_LE(plot->xAxis->range().upper, parTop) << "the scale of the curves drawn";
    EXPECT_LT(plot->yAxis->range().size(), 100.0);
    EXPECT_GT(plot->yAxis->range().size(), 10.0);
    const QString listed = window->curveList()->item(1)->text();
    EXPECT_TRUE(listed.contains(QString::fromUtf8(c.said)) && listed.endsWith(QStringLiteral("未作图")))
        << listed.toStdString();
    EXPECT_EQ(window->curveList()->item(0)->text(), QStringLiteral("LEAF (8)"));
    EXPECT_TRUE(window->statusLine()->text().contains(QStringLiteral("1 条曲线含超出范围的值")))
        << window->statusLine()->text().toStdString();
  }
}

TEST_F(AnalysisWindowTest, TheStatusLineCountsCurvesThenMeasurements) {
  const size_t curves = analysis::lightCurves(table.dataSet()).size();
  const size_t rows = table.dataSet().rows.size();
  ASSERT_NE(curves, rows);
  EXPECT_EQ(window->statusLine()->text(), QStringLiteral("开路表格: %1 条曲线, %2 个测量").arg(curves).arg(rows));
}

// The figure's kind from the filter chosen for a name without ending, and
// from an ending in capitals.
TEST_F(AnalysisWindowTest, AFigureTakesTheKindOfItsFilterOrOfItsEndingInAnyCase) {
  const struct {
    const char* typed;
    int filter;  // PNG, SVG, PDF
    const char* saved;
    QByteArray starts;
  } cases[] = {
      {"plain", 2, "plain.pdf", "%PDF-"},
      {"shot", 0, "shot.png", "\x89PNG"},
      {"LOUD.PNG", 2, "LOUD.PNG", "\x89PNG"},
      {"Vector.SVG", 0, "Vector.SVG", "<?xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    window->runSaveDialog = [&](QFileDialog& d) {
      d.selectNameFilter(d.nameFilters().value(c.filter));
      d.selectFile(dir.filePath(QLatin1String(c.typed)));
      return true;
    };
    window->exportFigureButton()->click();
    EXPECT_TRUE(readAll(dir.filePath(QLatin1String(c.saved))).startsWith(c.starts));
    EXPECT_EQ(QDir(dir.path()).entryList({QLatin1String(c.typed) + '*'}, QDir::Files).join(' ').toStdString(), c.saved);
  }
}

// A click where a point of an unchecked curve lies leaves nothing out.
TEST_F(AnalysisWindowTest, AClickLeavesOutOnlyPointsOfCurvesShown) {
  const QList<QByteArray> before = fitRows(Model::Nrh);
  window->curveList()->item(0)->setCheckState(Qt::Unchecked);
  const QList<QByteArray> shownBefore = shownRows();
  clickPoint(0, 0);
  for (size_t i = 0; i < window->curves().size(); ++i)
    for (size_t p = 0; p < window->curves()[i].points.size(); ++p)
      EXPECT_FALSE(window->isExcluded(i, p)) << "curve " << i << " point " << p;
  EXPECT_EQ(shownRows(), shownBefore);
  window->curveList()->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(shownRows(), before);
}

// The PDF page is the figure's 6.67 x 5 in, landscape, and the figure's
// background fills it; the SVG's view box is the figure's 640 x 480.
TEST_F(AnalysisWindowTest, FigurePagesAreTheFiguresSize) {
  ASSERT_FALSE(window->exportFigure(dir.filePath(QStringLiteral("f.pdf"))));
  const QByteArray pdf = readAll(dir.filePath(QStringLiteral("f.pdf")));
  const QRegularExpressionMatch box =
      QRegularExpression(QStringLiteral(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])")).match(QString::fromLatin1(pdf));
  ASSERT_TRUE(box.hasMatch());
  const double pageW = box.captured(1).toDouble(), pageH = box.captured(2).toDouble();
  EXPECT_DOUBLE_EQ(pageW, 480);
  EXPECT_DOUBLE_EQ(pageH, 360);
  // The page's drawing: its scale (cm) and the figure's background (re).
  QString content;
  for (qsizetype at = pdf.indexOf("stream\n"); at >= 0 && content.isEmpty(); at = pdf.indexOf("stream\n", at + 1)) {
    const qsizetype end = pdf.indexOf("endstream", at);
    const QByteArray z = QByteArray("\x01\0\0\0", 4) + pdf.mid(at + 7, end - at - 7);
    const QString text = QString::fromLatin1(qUncompress(z));
    if (text.contains(QStringLiteral(" cm\n"))) content = text;
  }
  const QRegularExpressionMatch cm =
      QRegularExpression(QStringLiteral(R"(([-\d.]+) 0 0 ([-\d.]+) [-\d.]+ [-\d.]+ cm)")).match(content);
  const QRegularExpressionMatch re = QRegularExpression(QStringLiteral(R"(0 0 ([\d.]+) ([\d.]+) re)")).match(content);
  ASSERT_TRUE(cm.hasMatch() && re.hasMatch()) << content.left(300).toStdString();
  EXPECT_NEAR(std::abs(cm.captured(1).toDouble()) * re.captured(1).toDouble(), pageW, 0.01);
  EXPECT_NEAR(std::abs(cm.captured(2).toDouble()) * re.captured(2).toDouble(), pageH, 0.01);

  ASSERT_FALSE(window->exportFigure(dir.filePath(QStringLiteral("f.svg"))));
  QXmlStreamReader svg(readAll(dir.filePath(QStringLiteral("f.svg"))));
  while (!svg.atEnd() && !svg.isStartElement()) svg.readNext();
  EXPECT_EQ(svg.name().toString(), QStringLiteral("svg"));
  EXPECT_EQ(svg.attributes().value(QStringLiteral("viewBox")).toString().toStdString(), "0 0 640 480");
}

// Refilled in the other mode, the free plot keeps an x column the new table
// still has (at another place in the list) and falls back to Pn for a y it lacks.
TEST_F(AnalysisWindowTest, TheFreePlotKeepsTheColumnsTheRefilledTableStillHas) {
  using Q = download::Quantity;
  app::FreePlot* free = window->freePlot();
  free->setColumns({false, Q::Ta}, {false, Q::Gs});
  ASSERT_EQ(free->yColumn(), (app::PlotColumn{false, Q::Gs}));
  fill(PathMode::ClosedPath);
  EXPECT_EQ(free->xColumn(), (app::PlotColumn{false, Q::Ta}));
  EXPECT_EQ(free->yColumn(), (app::PlotColumn{false, Q::Pn}));
  EXPECT_EQ(free->plot()->xAxis->label(), app::columnLabel({false, Q::Ta}));
  EXPECT_EQ(free->plot()->yAxis->label(), app::columnLabel({false, Q::Pn}));
}

// A record whose date is unknown has no place on a date-time axis.
TEST_F(AnalysisWindowTest, ARecordWithoutADateIsLeftOffTheDateTimeAxis) {
  auto data = std::make_shared<download::DataSet>();
  for (int day : {17, 0, 18}) {
    download::Measurement m;
    m.time = download::instrumentTime(2024, 6, day, 9, 12, 5);
    m.set(download::Quantity::Pn, 10 + day);
    data->rows.push_back(m);
  }
  ASSERT_FALSE(data->rows[1].time.isValid());
  app::FreePlot* free = window->freePlot();
  free->setDataSet(data);
  free->setColumns({true}, {false, download::Quantity::Pn});
  EXPECT_EQ(free->pointCount(), 2);
  free->setColumns({false, download::Quantity::Pn}, {true});
  EXPECT_EQ(free->pointCount(), 2) << "nor on a date-time y axis";
}

TEST_F(AnalysisWindowTest, EveryControlHasAnAccessibleName) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QCustomPlot*>(w) ||
                         qobject_cast<QTabWidget*>(w);
    if (!control || w->window() != window.get() || !w->isVisibleTo(window.get())) continue;
    if (w->parent() && qobject_cast<QTabWidget*>(w->parent()->parent())) continue;  // the tab bar's scroll arrows
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
  }
}

}  // namespace

namespace {

// A curve may carry any name: only the mode and status columns are words.
TEST(FitResultsModelTest, OnlyModeAndStatusAreShownInWords) {
  analysis::CurveFit named;
  named.curve.name = QByteArrayLiteral("ok");
  analysis::CurveFit open;
  open.curve.name = QByteArrayLiteral("open");
  app::FitResultsModel m;
  m.setFits({named, open});
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("ok"));
  EXPECT_EQ(m.index(1, 0).data(Qt::DisplayRole).toString(), QStringLiteral("open"));
  EXPECT_EQ(m.index(1, 1).data(Qt::DisplayRole).toString(), QStringLiteral("开路"));
  const int status = int(QByteArray(analysis::kFitTableHeader).split(',').indexOf("status"));
  EXPECT_EQ(m.index(0, status).data(Qt::DisplayRole).toString(), QStringLiteral("测量点太少"));
  // The flags in words too, the exact cell kept for export.
  analysis::CurveFit flagged = named;
  flagged.fit.status = analysis::FitStatus::Ok;
  flagged.fit.photoinhibition = true;
  flagged.best = true;
  m.setFits({flagged});
  const QList<QByteArray> header = QByteArray(analysis::kFitTableHeader).split(',');
  const int photo = int(header.indexOf("photoinhibition")), best = int(header.indexOf("best"));
  EXPECT_EQ(m.index(0, photo).data(Qt::DisplayRole).toString(), QStringLiteral("是"));
  EXPECT_EQ(m.index(0, photo).data(app::FitResultsModel::kExactRole).toString(), QStringLiteral("yes"));
  EXPECT_EQ(m.index(0, best).data(Qt::DisplayRole).toString(), QStringLiteral("是"));
}

}  // namespace
