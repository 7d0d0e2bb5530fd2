// Zoom and pan of a plot driven by the mouse: the wheel about the cursor
// (an axis alone over it), a drag that pans and is no click, a click, and
// the way home by double click and by the 复位 button.
#include "app/plot_navigation.h"
#include "app/qcustomplot_include.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using app::PlotNavigation;

// A shown plot of fixed size with known ranges on three axes, and helpers that send it mouse
// events directly, without the system's cursor.
struct Navigation : ::testing::Test {
  QCustomPlot plot;
  PlotNavigation* nav = nullptr;

  void SetUp() override {
    plot.resize(600, 400);
    plot.yAxis2->setVisible(true);
    plot.xAxis->setRange(0, 100);
    plot.yAxis->setRange(0, 50);
    plot.yAxis2->setRange(-10, 10);
    nav = new PlotNavigation(&plot);
    plot.show();
    // Lays the axes out, so that the axis rectangle and the pixel conversions used by the tests
    // are valid.
    plot.replot();
  }
  // Off the centre on purpose: at the centre, a zoom about the cursor and one about the middle of
  // the range would look the same.
  QPointF inside() const { return plot.axisRect()->rect().center() + QPointF(40, -30); }
  // The angle is in eighths of a degree, as Qt counts it: 120 is one step of a common wheel, and a
  // positive value zooms in.
  void wheel(const QPointF& pos, int eighths) {
    QWheelEvent e(pos, plot.mapToGlobal(pos), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&plot, &e);
  }
  void mouse(QEvent::Type type, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // As Qt reports it: a move names no button as its cause but lists the one held, and a release
    // no longer lists the button let go.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, plot.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QCoreApplication::sendEvent(&plot, &e);
  }
  // Two moves, so a pan that adds up its steps wrongly ends in the wrong place.
  void drag(const QPointF& from, const QPointF& to) {
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, (from + to) / 2);
    mouse(QEvent::MouseMove, to);
    mouse(QEvent::MouseButtonRelease, to);
  }
};

// Per axis, what the wheel over a place does to it: narrowed about the
// cursor's coordinate, or left alone.
TEST_F(Navigation, TheWheelNarrowsTheRangesAboutTheCursorAndOverAnAxisOnlyThatAxis) {
  const QRect r = plot.axisRect()->rect();
  struct Case {
    const char* where;
    QPointF pos;
    bool x, y, y2;
  } cases[] = {
      {"inside", inside(), true, true, true},
      {"over the time axis", QPointF(r.left() + 100, r.bottom() + 12), true, false, false},
      {"over the left axis", QPointF(r.left() - 12, r.top() + 80), false, true, false},
      {"over the right axis", QPointF(r.right() + 12, r.top() + 80), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // The cases share one plot, so each starts from the same ranges again.
    plot.xAxis->setRange(0, 100);
    plot.yAxis->setRange(0, 50);
    plot.yAxis2->setRange(-10, 10);
    plot.replot();
    struct Axis {
      QCPAxis* axis;
      bool zoomed;
      QCPRange before;
      // The coordinate below the cursor before the wheel turns.
      double under;
    };
    std::vector<Axis> axes;
    for (auto [a, z] : {std::pair{plot.xAxis, c.x}, {plot.yAxis, c.y}, {plot.yAxis2, c.y2}}) {
      const double px = a->orientation() == Qt::Horizontal ? c.pos.x() : c.pos.y();
      axes.push_back({a, z, a->range(), a->pixelToCoord(px)});
    }
    wheel(c.pos, 240);  // two steps in
    for (const Axis& a : axes) {
      if (!a.zoomed) {
        EXPECT_EQ(a.axis->range(), a.before);
        continue;
      }
      // Two steps multiply the size by kZoomStep twice. The tolerance follows the size of the
      // range: 1e-7 for the time axis of 100.
      EXPECT_NEAR(a.axis->range().size(), a.before.size() * PlotNavigation::kZoomStep * PlotNavigation::kZoomStep,
                  1e-9 * a.before.size());
      const double px = a.axis->orientation() == Qt::Horizontal ? c.pos.x() : c.pos.y();
      EXPECT_NEAR(a.axis->pixelToCoord(px), a.under, 1e-9 * a.before.size()) << "the cursor's point stays put";
      // The cursor lies inside the range, so narrowing about it must raise the lower end.
      EXPECT_GT(a.axis->range().lower, a.before.lower);
    }
    EXPECT_TRUE(nav->navigated());
    // Clears the navigated state, so the next case's check cannot pass on this one's zoom.
    nav->reset();
  }
}

TEST_F(Navigation, ADragPansByTheDraggedDistanceAndIsNoClick) {
  QSignalSpy clicks(nav, &PlotNavigation::clicked);
  const QPointF from = inside(), to = from + QPointF(-60, 25);
  // The coordinates grabbed at the press. After the pan the same values must lie under the release
  // position.
  const double grabbedX = plot.xAxis->pixelToCoord(from.x()), grabbedY = plot.yAxis->pixelToCoord(from.y());
  const double width = plot.xAxis->range().size(), height = plot.yAxis->range().size();
  drag(from, to);
  EXPECT_NEAR(plot.xAxis->pixelToCoord(to.x()), grabbedX, 1e-9) << "the grabbed point follows the cursor";
  EXPECT_NEAR(plot.yAxis->pixelToCoord(to.y()), grabbedY, 1e-9);
  EXPECT_NEAR(plot.xAxis->range().size(), width, 1e-9) << "a pan, not a zoom";
  EXPECT_NEAR(plot.yAxis->range().size(), height, 1e-9);
  // Dragging 60 pixels to the left brings higher values into view, so the lower end rises from 0.
  EXPECT_GT(plot.xAxis->range().lower, 0);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_TRUE(nav->navigated());
  EXPECT_TRUE(nav->resetButton()->isVisibleTo(&plot));
}

TEST_F(Navigation, APressAndReleaseInPlaceIsAClickAtItsPosition) {
  QSignalSpy clicks(nav, &PlotNavigation::clicked);
  const QPointF at = inside();
  mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::ShiftModifier);
  mouse(QEvent::MouseMove, at + QPointF(1, 1));  // a hand's tremor
  mouse(QEvent::MouseButtonRelease, at + QPointF(1, 1), Qt::LeftButton, Qt::ShiftModifier);
  ASSERT_EQ(clicks.count(), 1);
  // The click carries the release's position, one pixel off the press, then the button and the
  // modifiers.
  EXPECT_EQ(clicks[0][0].toPointF(), at + QPointF(1, 1));
  EXPECT_EQ(clicks[0][1].value<Qt::MouseButton>(), Qt::LeftButton);
  EXPECT_EQ(clicks[0][2].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
  EXPECT_EQ(plot.xAxis->range(), QCPRange(0, 100)) << "a click moves nothing";
  EXPECT_FALSE(nav->navigated());
  EXPECT_FALSE(nav->resetButton()->isVisibleTo(&plot));

  mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks[1][1].value<Qt::MouseButton>(), Qt::RightButton);
}

// Home is the owner's ranges when it gives them, else the ranges before the
// first zoom; a double click and the button both go there.
TEST_F(Navigation, ADoubleClickAndTheButtonGoHome) {
  for (const bool ownHome : {true, false}) {
    SCOPED_TRACE(ownHome ? "the owner's home" : "the ranges before the zoom");
    if (ownHome) {
      nav->setHome([this] {
        plot.xAxis->setRange(10, 20);
        plot.yAxis->setRange(1, 2);
      });
    } else {
      // An empty function takes the owner's home away again. The first pass left the plot at 10 to
      // 20 and 1 to 2, so those are the ranges this pass must return to.
      nav->setHome({});
    }
    const QCPRange homeX = ownHome ? QCPRange(10, 20) : plot.xAxis->range();
    const QCPRange homeY = ownHome ? QCPRange(1, 2) : plot.yAxis->range();
    QSignalSpy changes(nav, &PlotNavigation::navigatedChanged);
    QSignalSpy clicks(nav, &PlotNavigation::clicked);

    wheel(inside(), 120);
    drag(inside(), inside() + QPointF(30, 30));
    // Makes sure there is something to undo before the double click.
    ASSERT_NE(plot.xAxis->range(), homeX);
    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, inside().toPoint());
    EXPECT_EQ(plot.xAxis->range(), homeX);
    EXPECT_EQ(plot.yAxis->range(), homeY);
    EXPECT_FALSE(nav->navigated());
    EXPECT_FALSE(nav->resetButton()->isVisibleTo(&plot));
    EXPECT_LE(clicks.count(), 1) << "the double click's second press is no click";

    // Three steps outwards this time, so the button is tried after a zoom in the other direction.
    wheel(inside(), -360);
    QToolButton* button = nav->resetButton();
    ASSERT_TRUE(button->isVisibleTo(&plot));
    EXPECT_EQ(button->text(), QStringLiteral("复位"));
    EXPECT_FALSE(button->accessibleName().isEmpty());
    EXPECT_TRUE(plot.rect().contains(button->geometry())) << "within the plot";
    EXPECT_GT(button->x(), plot.width() / 2) << "at its right";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(plot.xAxis->range(), homeX);
    EXPECT_EQ(plot.yAxis->range(), homeY);
    EXPECT_FALSE(button->isVisibleTo(&plot));
    // The wheel gives true, and the drag adds nothing because the plot is already navigated. The
    // double click gives false, the second wheel true and the button false.
    const QList<bool> expected{true, false, true, false};
    QList<bool> seen;
    for (const auto& c : changes) seen << c[0].toBool();
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
