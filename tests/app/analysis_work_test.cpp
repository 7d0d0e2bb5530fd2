// The user's work in the analysis window: points left out kept with their
// records (through refills, the other table, reopening and a restart on the
// same library), undo and redo, and a click that picks and names one point.
#include "app/analysis_window.h"
#include "app/free_plot.h"
#include "app/left_out_store.h"
#include "download/stored_record.h"
#include "library/library.h"
#include "sim/sample_memory.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include "app/qcustomplot_include.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using analysis::Model;
using download::PathMode;

struct AnalysisWorkTest : ::testing::Test {
  const QByteArray image = sim::sampleMemory();
  download::ResultsTable table;
  QTemporaryDir dir;
  std::unique_ptr<app::LeftOutStore> store;
  std::unique_ptr<app::AnalysisWindow> window;

  void fill(PathMode mode, const QByteArray& bytes) {
    table.fill(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), mode);
  }
  void fill(PathMode mode) { fill(mode, image); }
  // The sample's open-path records, in memory order.
  std::vector<QByteArray> openRecords() const {
    std::vector<QByteArray> open;
    download::WalkStoredRecords(
        reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), PathMode::OpenPath,
        [&](const download::StoredRecord& r) { open.emplace_back(reinterpret_cast<const char*>(r.bytes()), 64); });
    return open;
  }
  QString libraryPath() const { return dir.filePath(QStringLiteral("library.sqlite")); }
  void importSample() {
    library::Library::Opened o = library::Library::open(libraryPath());
    ASSERT_TRUE(o.library) << o.failure.reason().toStdString();
    ASSERT_FALSE(
        o.library->importImage({library::SourceKind::Image, {}, {}, QStringLiteral("sample.bin"), 0}, image).failure);
  }
  // The program started again: a new store over the library, a new window.
  void start(const QString& path) {
    window.reset();
    store = std::make_unique<app::LeftOutStore>(path);
    window = std::make_unique<app::AnalysisWindow>(table, nullptr, store.get());
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
  }
  QPoint pixelOf(size_t curve, size_t point) const {
    const analysis::LightPoint& pt = window->curves()[curve].points[point];
    QCustomPlot* plot = window->curvePlot();
    return {qRound(plot->xAxis->coordToPixel(pt.par)), qRound(plot->yAxis->coordToPixel(pt.pn))};
  }
  std::vector<size_t> leftOut(size_t curve) const {
    std::vector<size_t> out;
    for (size_t p = 0; p < window->curves()[curve].points.size(); ++p)
      if (window->isExcluded(curve, p)) out.push_back(p);
    return out;
  }
  // The fit the window shows for a curve equals a fit without exactly these points.
  void expectFitWithout(size_t curve, const std::vector<size_t>& out) const {
    const analysis::LightCurve& c = window->curves()[curve];
    analysis::PointMask mask(c.points.size(), false);
    for (size_t p : out) mask[p] = true;
    const analysis::FitResult want = analysis::fitLightCurve(c.points, window->model(), mask);
    const analysis::FitResult& got = window->fitOf(curve);
    EXPECT_EQ(got.n, want.n);
    EXPECT_DOUBLE_EQ(got.estimate.amax, want.estimate.amax);
    EXPECT_DOUBLE_EQ(got.estimate.rd, want.estimate.rd);
  }
};

TEST_F(AnalysisWorkTest, APointLeftOutStaysOutThroughRefillsReopeningAndARestart) {
  importSample();
  fill(PathMode::OpenPath);
  start(libraryPath());
  QTest::mouseClick(window->curvePlot(), Qt::LeftButton, {}, pixelOf(0, 2));
  ASSERT_EQ(leftOut(0), std::vector<size_t>{2});
  expectFitWithout(0, {2});

  fill(PathMode::ClosedPath);
  fill(PathMode::OpenPath);
  EXPECT_EQ(leftOut(0), std::vector<size_t>{2}) << "after the other table";
  fill(PathMode::OpenPath);
  EXPECT_EQ(leftOut(0), std::vector<size_t>{2}) << "the same image opened again";
  expectFitWithout(0, {2});

  start(libraryPath());
  EXPECT_EQ(leftOut(0), std::vector<size_t>{2}) << "after a restart";
  expectFitWithout(0, {2});
  // The library holds the mark on the record itself.
  library::Library::Opened o = library::Library::open(libraryPath());
  ASSERT_TRUE(o.library);
  int marked = 0;
  for (const library::RecordEntry& e : o.library->find({}).entries) marked += e.leftOut;
  EXPECT_EQ(marked, 1);
  o.library.reset();

  window->togglePoint(0, 2);
  start(libraryPath());
  EXPECT_TRUE(leftOut(0).empty()) << "put back, and kept so";
}

TEST_F(AnalysisWorkTest, WithoutALibraryTheMarksLastForTheRun) {
  fill(PathMode::OpenPath);
  start({});
  window->togglePoint(0, 1);
  fill(PathMode::ClosedPath);
  fill(PathMode::OpenPath);
  EXPECT_EQ(leftOut(0), std::vector<size_t>{1});
  // Another window of the same run.
  auto other = std::make_unique<app::AnalysisWindow>(table, nullptr, store.get());
  EXPECT_TRUE(other->isExcluded(0, 1));
  other.reset();
  start({});  // the program started again
  EXPECT_TRUE(leftOut(0).empty());
}

TEST_F(AnalysisWorkTest, AMarkMadeBeforeItsImportLandsReachesTheLibrary) {
  fill(PathMode::OpenPath);
  start(libraryPath());
  window->togglePoint(0, 0);  // the library does not hold the record yet
  importSample();
  store->importLanded();
  start(libraryPath());
  EXPECT_EQ(leftOut(0), std::vector<size_t>{0});
}

// Each step, then the points of LEAF out after it.
TEST_F(AnalysisWorkTest, UndoAndRedoStepThroughLeavingOutAndPuttingBack) {
  fill(PathMode::OpenPath);
  start({});
  QUndoStack* undo = window->undoStack();
  struct Step {
    std::string what;
    std::vector<size_t> out;
  };
  const std::vector<Step> steps = {
      {"out 1", {1}},      {"out 3", {1, 3}},  {"undo", {1}},    {"undo", {}},         {"undo", {}},
      {"redo", {1}},       {"redo", {1, 3}},   {"redo", {1, 3}}, {"out 5", {1, 3, 5}}, {"back all", {}},
      {"undo", {1, 3, 5}}, {"back 3", {1, 5}}, {"redo", {1, 5}}, {"undo", {1, 3, 5}},  {"undo", {1, 3}},
  };
  for (const Step& s : steps) {
    if (s.what == "undo") undo->undo();
    else if (s.what == "redo") undo->redo();
    else if (s.what == "back all") window->putBackAll(0);
    else window->togglePoint(0, size_t(std::stoi(s.what.substr(s.what.find(' ') + 1))));
    EXPECT_EQ(leftOut(0), s.out) << "after " << s.what;
    expectFitWithout(0, s.out);
  }
  // The keys and the menu do the same.
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(leftOut(0), std::vector<size_t>{1});
  QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(leftOut(0), (std::vector<size_t>{1, 3}));
  // An undo after a refill still finds its records.
  fill(PathMode::OpenPath);
  undo->undo();
  EXPECT_EQ(leftOut(0), std::vector<size_t>{1});
}

TEST_F(AnalysisWorkTest, AClickOnOverlappingPointsPicksTheTopmostAndNamesIt) {
  // Three curves with the same eight points, drawn one over another.
  const std::vector<QByteArray> open = openRecords();
  QByteArray three;
  for (const char* name : {"LOW", "MID", "TOP"})
    for (size_t i = 0; i < 8; ++i) {
      QByteArray r = open[i];
      r.replace(int(download::rec::FileName), int(download::rec::FileNameSize),
                QByteArray(name).leftJustified(8, '\0'));
      three.append(r);
    }
  fill(PathMode::OpenPath, three);
  start({});
  ASSERT_EQ(window->curves().size(), size_t(3));
  const QPoint at = pixelOf(0, 4);
  QTest::mouseClick(window->curvePlot(), Qt::LeftButton, {}, at + QPoint(2, -1));
  EXPECT_TRUE(leftOut(0).empty());
  EXPECT_TRUE(leftOut(1).empty());
  EXPECT_EQ(leftOut(2), std::vector<size_t>{4});
  const download::Measurement m = table.dataSet().rows[window->curves()[2].rows[4]];
  const QString name = QStringLiteral("TOP") + QString::number(m.fileNumber).rightJustified(4, QLatin1Char('0'));
  EXPECT_EQ(window->statusLine()->text(), QStringLiteral("%1 (PAR %2, Pn %3) 已排除")
                                              .arg(name)
                                              .arg(m.value(download::Quantity::PAR), 0, 'f', 0)
                                              .arg(m.value(download::Quantity::Pn), 0, 'f', 2));
  // With the top curve hidden, the one below it is on top.
  window->curveList()->item(2)->setCheckState(Qt::Unchecked);
  QTest::mouseClick(window->curvePlot(), Qt::LeftButton, {}, at);
  EXPECT_EQ(leftOut(1), std::vector<size_t>{4});
}

TEST_F(AnalysisWorkTest, GroupingByNameAndDaySplitsACurveMeasuredOnTwoDays) {
  // LEAF's eight records, the last four a day later.
  const std::vector<QByteArray> open = openRecords();
  QByteArray twoDays;
  for (size_t i = 0; i < 8; ++i) {
    QByteArray r = open[i];
    if (i >= 4) r[download::rec::Day] = char(r[download::rec::Day] + 1);
    twoDays.append(r);
  }
  fill(PathMode::OpenPath, twoDays);
  start({});
  EXPECT_EQ(window->curves().size(), size_t(1));
  window->groupList()->setCurrentIndex(window->groupList()->findData(int(analysis::Grouping::NameDay)));
  ASSERT_EQ(window->curves().size(), size_t(2));
  EXPECT_EQ(window->curves()[0].points.size(), size_t(4));
  EXPECT_NE(window->curveList()->item(0)->text(), window->curveList()->item(1)->text());
  // The free plot colours each day's records as its own curve.
  const std::vector<int> of = app::curveOfRows(table.dataSet(), window->curves());
  EXPECT_EQ(of, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
}

}  // namespace

namespace {

// Many curves with every model and intervals are fitted on a thread of their
// own: the results come whole, a click meanwhile is kept, closing waits for nothing.
TEST_F(AnalysisWorkTest, ManyCurvesAreFittedOffTheWindowsThread) {
  const std::vector<QByteArray> open = openRecords();
  QByteArray many;
  for (int i = 0; i < 120 * 8; ++i) {
    QByteArray r = open[size_t(i) % 8];
    const QByteArray name = QByteArray("C") + QByteArray::number(i / 8).rightJustified(4, '0');
    r.replace(int(download::rec::FileName), int(download::rec::FileNameSize), name.leftJustified(8, '\0'));
    many.append(r);
  }
  fill(PathMode::OpenPath, many);
  start({});
  window->setComparison(true, false);
  window->setIntervals(true);
  ASSERT_TRUE(window->fitting());
  EXPECT_EQ(window->resultsView()->model()->rowCount(), 0) << "the table waits for every fit";
  window->togglePoint(5, 3);  // fitted at once, and not undone by the thread's results
  window->waitForFits();
  EXPECT_FALSE(window->fitting());

  analysis::FitChoice choice = *analysis::parseFitChoice("all");
  choice.intervals = true;
  std::vector<analysis::CurveFit> want = analysis::fitCurves(table.dataSet(), choice);
  ASSERT_EQ(window->resultsView()->model()->rowCount(), int(want.size()));
  EXPECT_EQ(window->fitOf(5).n, 7);
  EXPECT_EQ(window->fitOf(4).n, 8);
  const QString exported = dir.filePath(QStringLiteral("all.csv"));
  ASSERT_FALSE(window->exportResults(exported));
  QFile f(exported);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_GT(lines.size(), 4 * 5 + 1);
  // Curve 0's rows as the command line's.
  const QList<QByteArray> cli = analysis::fitTableCsv(want).split('\n');
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(lines[k], cli[k]);
  EXPECT_TRUE(lines[4 * 5 + 1].endsWith(",C00050004")) << lines[4 * 5 + 1].toStdString();

  // Closed while it fits: the thread stops and nothing arrives later.
  window->setIntervals(false);
  window->setIntervals(true);
  ASSERT_TRUE(window->fitting());
  window.reset();
  QCoreApplication::processEvents();
}

}  // namespace
