// The free plot over a data set of many curves: the records of the checked
// curves in their curves' colours, value for value, and the tool tip of the
// point under the cursor.
#include "app/free_plot.h"
#include "analysis/light_curves.h"
#include "app/curve_colours.h"
#include "app/plot_navigation.h"
#include "app/point_identity.h"
#include "app/qcustomplot_include.h"
#include "download/results_table.h"
#include "sim/sample_memory.h"

#include <QHelpEvent>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using download::Quantity;
using Point = std::pair<double, double>;

download::Measurement record(const char* name, int number, double par, double pn, double ta) {
  download::Measurement m;
  m.name = name;
  m.fileNumber = number;
  m.time = download::instrumentTime(2026, 6, 3, 10, number % 60, 5);
  m.set(Quantity::PAR, par);
  m.set(Quantity::Pn, pn);
  m.set(Quantity::Ta, ta);
  return m;
}

struct FreePlotTest : ::testing::Test {
  app::FreePlot free;
  std::shared_ptr<download::DataSet> data = std::make_shared<download::DataSet>();

  void show() {
    free.resize(1000, 700);
    free.show();
    free.plot()->replot();
  }
  QPointF pixel(double x, double y) const {
    return {free.plot()->xAxis->coordToPixel(x), free.plot()->yAxis->coordToPixel(y)};
  }
  // The colour drawn at a point's middle (the disc's centre within a pixel of it).
  bool drawnIn(const QImage& image, const QPointF& at, const QColor& colour) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (image.pixelColor(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy).rgb() == colour.rgb())
          return true;
    return false;
  }
};

// 20 curves (the colours come round again at the ninth), three records each
// on a grid of their own, one record of each without PAR (still its curve's:
// drawn where PAR is not a column), and a record of no curve.
TEST_F(FreePlotTest, DrawsTheRecordsOfTheCheckedCurvesInTheirColours) {
  const int kCurves = 20;
  for (int c = 0; c < kCurves; ++c) {
    const QByteArray name = "C" + QByteArray::number(c);
    for (int k = 0; k < 3; ++k)
      data->rows.push_back(record(name.constData(), k, 100.0 * c, 2.0 * k + c, 20 + c + 0.1 * k));
    data->rows.push_back(record(name.constData(), 3, download::kEmpty, 1, 40 + c));
  }
  data->rows.push_back(record("LOOSE", 1, 50, 45, 70));
  free.setDataSet(data);
  const std::vector<analysis::LightCurve> curves = analysis::lightCurves(*data);
  std::vector<int> of = app::curveOfRows(*data, curves);
  ASSERT_EQ(of.size(), data->rows.size());
  EXPECT_EQ(of[3], of[0]) << "a record without PAR is its curve's";
  of.back() = -1;
  std::vector<bool> shown(curves.size(), true);
  for (const size_t off : {1, 4, 9, 17}) shown[off] = false;
  free.setCurves(of, shown);
  show();

  struct Case {
    app::PlotColumn x, y;
  };
  for (const Case& c : {Case{{false, Quantity::PAR}, {false, Quantity::Pn}}, Case{{false, Quantity::Ta}, {true}}}) {
    free.setColumns(c.x, c.y);
    for (const bool laterShown : {false, true}) {
      SCOPED_TRACE(laterShown ? "curve 9 checked again" : "as set");
      free.setCurveShown(9, laterShown);
      std::map<size_t, std::vector<Point>> expected, drawn;
      for (size_t r = 0; r < data->rows.size(); ++r) {
        const double x = app::columnValue(data->rows[r], c.x), y = app::columnValue(data->rows[r], c.y);
        const bool checked = of[r] < 0 || shown[size_t(of[r])] || (laterShown && of[r] == 9);
        if (!checked || !std::isfinite(x) || !std::isfinite(y)) continue;
        expected[of[r] < 0 ? app::FreePlot::kNoCurveGraph : size_t(of[r]) % app::kCurveColourCount].emplace_back(x, y);
      }
      for (size_t g = 0; g <= app::FreePlot::kNoCurveGraph; ++g) {
        for (const QCPGraphData& d : *free.colourGraph(g)->data()) drawn[g].emplace_back(d.key, d.value);
        std::sort(expected[g].begin(), expected[g].end());
        std::sort(drawn[g].begin(), drawn[g].end());
        EXPECT_EQ(drawn[g], expected[g]) << "graph " << g;
      }
      // What reaches the screen: each point in its curve's colour.
      free.plot()->replot();
      const QImage image = free.plot()->toPixmap().toImage();
      for (size_t g = 0; g <= app::FreePlot::kNoCurveGraph; ++g) {
        const QColor colour = g == app::FreePlot::kNoCurveGraph ? app::noCurveColour() : app::curveColour(g);
        for (const Point& p : expected[g]) EXPECT_TRUE(drawnIn(image, pixel(p.first, p.second), colour)) << g;
      }
    }
  }
  EXPECT_EQ(free.plot()->graph(0), free.colourGraph(0));
}

// Three records on one spot: the tool tip names the one drawn on top (the
// later curve colour; in one colour the later record), as the pixels show.
TEST_F(FreePlotTest, TheToolTipNamesThePointDrawnOnTopUnderTheCursor) {
  data->rows = {record("LEAF", 8, 2000, 17.82, 25),                               // curve 0, colour 2 (see below)
                record("B", 1, 2000, 17.82, 25),                                  // colour 0
                record("C", 2, 2000, 17.82, 25),                                  // colour 1
                record("D", 3, 1000, 5, 25),        record("D", 4, 1000, 5, 25),  // one colour, one spot
                record("E", 5, 1500, 10, 25)};
  data->rows[0].time = download::instrumentTime(2026, 6, 3, 10, 12, 5);
  free.setDataSet(data);
  free.setColumns({false, Quantity::PAR}, {false, Quantity::Pn});
  free.setCurves({2, 0, 1, 3, 3, 4}, std::vector<bool>(5, true));
  show();

  const QPointF top = pixel(2000, 17.82);
  EXPECT_EQ(free.rowAt(top), 0u);
  EXPECT_EQ(free.rowAt(top + QPointF(1, -1)), 0u) << "still on its mark";
  EXPECT_EQ(free.tipAt(top), QStringLiteral("LEAF0008\n2026-06-03 10:12:05\nPAR 2000\nPn 17.82"));
  const QImage image = free.plot()->toPixmap().toImage();
  EXPECT_TRUE(drawnIn(image, top, app::curveColour(2))) << "the colour on top is the one named";

  EXPECT_EQ(free.rowAt(pixel(1000, 5)), 4u) << "the later record of one colour";
  const QPointF lone = pixel(1500, 10);
  EXPECT_EQ(free.rowAt(lone + QPointF(6, 0)), 5u) << "near enough";
  EXPECT_EQ(free.rowAt(lone + QPointF(0, 10)), std::nullopt) << "too far";

  free.setCurveShown(2, false);
  EXPECT_EQ(free.rowAt(top), 2u) << "an unchecked curve is not there to name";

  // The tool tip itself, as the cursor's rest asks for it.
  QHelpEvent help(QEvent::ToolTip, top.toPoint(), free.plot()->mapToGlobal(top.toPoint()));
  QCoreApplication::sendEvent(free.plot(), &help);
  EXPECT_TRUE(help.isAccepted());
  EXPECT_EQ(QToolTip::text(), app::pointTip(data->rows[2]));
  const QPoint empty = (top + QPointF(0, 60)).toPoint();
  QHelpEvent none(QEvent::ToolTip, empty, free.plot()->mapToGlobal(empty));
  QCoreApplication::sendEvent(free.plot(), &none);
  EXPECT_FALSE(none.isAccepted()) << "no point there: no tip";
}

TEST_F(FreePlotTest, APointIsNamedByItsFileNumberWhenItHasOne) {
  download::Measurement m = record("LEAF", 8, 2000, 17.824, 25);
  EXPECT_EQ(app::pointName(m), QStringLiteral("LEAF0008"));
  m.fileNumber = 12345;
  EXPECT_EQ(app::pointName(m), QStringLiteral("LEAF12345"));
  m.fileNumber = -1;
  m.time = QDateTime();
  m.set(Quantity::Pn, download::kEmpty);
  EXPECT_EQ(app::pointName(m), QStringLiteral("LEAF"));
  EXPECT_EQ(app::pointTip(m), QStringLiteral("LEAF\nPAR 2000\nPn —"));
}

// Curves checked while the user has zoomed: the zoom holds; other columns
// are another view.
TEST_F(FreePlotTest, ACurveCheckedKeepsTheUsersZoomAndOtherColumnsDoNot) {
  data->rows = {record("A", 1, 0, 0, 20), record("A", 2, 1000, 10, 21), record("B", 1, 2000, 30, 22)};
  free.setDataSet(data);
  free.setColumns({false, Quantity::PAR}, {false, Quantity::Pn});
  free.setCurves({0, 0, 1}, {true, true});
  show();
  const QCPRange whole = free.plot()->xAxis->range();
  EXPECT_GT(whole.upper, 2000);
  free.setCurveShown(1, false);
  EXPECT_LT(free.plot()->xAxis->range().upper, 2000) << "fitted to what is shown";
  free.setCurveShown(1, true);
  EXPECT_EQ(free.plot()->xAxis->range(), whole);

  free.plot()->xAxis->setRange(400, 600);  // as a zoom would
  QWheelEvent zoom(pixel(500, 5), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
  QCoreApplication::sendEvent(free.plot(), &zoom);
  ASSERT_TRUE(free.navigation()->navigated());
  const QCPRange zoomed = free.plot()->xAxis->range();
  free.setCurveShown(1, false);
  EXPECT_EQ(free.plot()->xAxis->range(), zoomed);
  free.navigation()->reset();
  EXPECT_LT(free.plot()->xAxis->range().upper, 2000) << "home is the points shown";
  EXPECT_GT(free.plot()->xAxis->range().upper, 1000);

  QCoreApplication::sendEvent(free.plot(), &zoom);
  free.setColumns({false, Quantity::Ta}, {false, Quantity::Pn});
  EXPECT_FALSE(free.navigation()->navigated());
  EXPECT_LT(free.plot()->xAxis->range().upper, 30);
}

}  // namespace

namespace {

// With PHYLOMET_SCREENSHOTS=<dir> (on a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb): the sample memory's curves, one unchecked, zoomed in,
// a point's tool tip shown; the screen grabbed into <dir>/free-plot.png.
TEST_F(FreePlotTest, Screenshot) {
  const QString dir = qEnvironmentVariable("PHYLOMET_SCREENSHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "PHYLOMET_SCREENSHOTS not set";
  const QByteArray image = sim::sampleMemory();
  download::ResultsTable table;
  table.fill(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), download::PathMode::OpenPath);
  *data = table.dataSet();
  free.setDataSet(data);
  const std::vector<analysis::LightCurve> curves = analysis::lightCurves(*data);
  std::vector<bool> shown(curves.size(), true);
  if (shown.size() > 1) shown[1] = false;
  free.setCurves(app::curveOfRows(*data, curves), shown);
  free.setColumns({false, Quantity::PAR}, {false, Quantity::Pn});
  free.setGeometry(0, 0, 1000, 700);
  free.show();
  free.plot()->replot();
  const QPointF middle = free.plot()->axisRect()->rect().center();
  QWheelEvent zoom(middle, free.plot()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(free.plot(), &zoom);
  free.plot()->replot();
  for (size_t r = 0; r < data->rows.size(); ++r) {
    const QPointF at = pixel(data->rows[r].value(Quantity::PAR), data->rows[r].value(Quantity::Pn));
    if (free.plot()->axisRect()->rect().contains(at.toPoint()) && free.rowAt(at)) {
      QHelpEvent help(QEvent::ToolTip, at.toPoint(), free.plot()->mapToGlobal(at.toPoint()));
      QCoreApplication::sendEvent(free.plot(), &help);
      break;
    }
  }
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         dir + QStringLiteral("/free-plot.png")}),
            0);
}

}  // namespace
