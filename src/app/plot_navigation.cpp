/*
 * Turns a plot's wheel and mouse events into zoom, pan and click. The event filter hands them to
 * wheel, press, move and release; wheel and press ask axesAt which axes the cursor acts on.
 * navigated_ is raised before a zoom or pan changes a range, so that the ranges from before can
 * still be read, and reset and forget lower it. The press fields live from press to release, which
 * decides whether it was a click.
 */
#include "app/plot_navigation.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include "app/qcustomplot_include.h"

namespace app {

namespace {

// The band beside the axis rect where an axis lies (its ticks, labels, title).
bool overAxis(const QCPAxis* axis, const QPointF& pos) {
  // The band's inner edge is strict, so a point on the border counts as inside the plot: with
  // inner.left() at 50, x = 49 is over the left axis and x = 50 is not.
  const QRect inner = axis->axisRect()->rect(), outer = axis->axisRect()->outerRect();
  switch (axis->axisType()) {
    case QCPAxis::atLeft:
      return pos.x() >= outer.left() && pos.x() < inner.left() && pos.y() >= inner.top() && pos.y() <= inner.bottom();
    case QCPAxis::atRight:
      return pos.x() > inner.right() && pos.x() <= outer.right() && pos.y() >= inner.top() && pos.y() <= inner.bottom();
    case QCPAxis::atTop:
      return pos.y() >= outer.top() && pos.y() < inner.top() && pos.x() >= inner.left() && pos.x() <= inner.right();
    case QCPAxis::atBottom:
      return pos.y() > inner.bottom() && pos.y() <= outer.bottom() && pos.x() >= inner.left() &&
             pos.x() <= inner.right();
  }
  return false;
}

double along(const QCPAxis* axis, const QPointF& pos) {
  return axis->orientation() == Qt::Horizontal ? pos.x() : pos.y();
}

}  // namespace

PlotNavigation::PlotNavigation(QCustomPlot* plot) : QObject(plot), plot_(plot), button_(new QToolButton(plot)) {
  // Zoom, pan and clicks are told apart here; the plot's own would act twice.
  plot_->setInteraction(QCP::iRangeDrag, false);
  plot_->setInteraction(QCP::iRangeZoom, false);
  button_->setText(tr("复位"));
  button_->setAccessibleName(tr("复位"));
  button_->setToolTip(tr("恢复原始范围 (双击图形)"));
  button_->setAutoRaise(false);
  button_->setCursor(Qt::ArrowCursor);
  button_->hide();
  connect(button_, &QToolButton::clicked, this, &PlotNavigation::reset);
  // A layout can move the axis rect without a resize, for instance when wider tick labels need
  // more margin, so the button is placed again after it.
  connect(plot_, &QCustomPlot::afterLayout, this, &PlotNavigation::placeButton);
  plot_->installEventFilter(this);
}

void PlotNavigation::setHome(std::function<void()> resetRanges) { home_ = std::move(resetRanges); }

std::vector<PlotNavigation::AxisRange> PlotNavigation::rangesOf(const QList<QCPAxis*>& axes) {
  std::vector<AxisRange> ranges;
  for (QCPAxis* a : axes) ranges.push_back({a, a->range().lower, a->range().upper});
  return ranges;
}

void PlotNavigation::setNavigated(bool on) {
  if (on == navigated_) return;
  navigated_ = on;
  // Taken only as the flag rises, before the caller changes a range; a second wheel step returns
  // above and cannot overwrite them.
  if (on && !home_) homeRanges_ = rangesOf(plot_->axisRect()->axes());
  button_->setVisible(on);
  // placeButton skips a hidden button, so this must follow setVisible.
  if (on) placeButton();
  Q_EMIT navigatedChanged(on);
}

void PlotNavigation::reset() {
  // Read before the flag is lowered: homeRanges_ counts only if the user had zoomed or panned.
  const bool was = navigated_;
  // Lowered before home_ runs, because an owner that asks navigated() would otherwise leave its
  // ranges alone.
  setNavigated(false);
  if (home_) {
    home_();
  } else if (was) {
    for (const AxisRange& r : homeRanges_) r.axis->setRange(r.lower, r.upper);
  }
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotNavigation::forget() { setNavigated(false); }

QList<QCPAxis*> PlotNavigation::axesAt(const QPointF& pos) const {
  for (QCPAxisRect* rect : plot_->axisRects()) {
    const QList<QCPAxis*> all = rect->axes();
    // The bands come before the inside, so an axis under the cursor is moved alone.
    for (QCPAxis* a : all)
      if (a->visible() && overAxis(a, pos)) return {a};
    if (rect->rect().contains(pos.toPoint())) {
      QList<QCPAxis*> shown;
      for (QCPAxis* a : all)
        if (a->visible()) shown << a;
      return shown;
    }
  }
  return {};
}

void PlotNavigation::wheel(const QPointF& pos, int eighths) {
  const QList<QCPAxis*> axes = axesAt(pos);
  if (axes.isEmpty() || eighths == 0) return;
  setNavigated(true);
  // One step in (120) gives 0.85, one step out (-120) about 1.18. As a power, two half steps of a
  // fine wheel equal one whole step.
  const double factor = std::pow(kZoomStep, eighths / 120.0);
  // The coordinate under the cursor is the fixed point: on a linear axis from 0 to 100 with the
  // cursor at 20, one step in gives 3 to 88.
  for (QCPAxis* a : axes) a->scaleRange(factor, a->pixelToCoord(along(a, pos)));
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotNavigation::press(const QPointF& pos, Qt::MouseButton button) {
  pressed_ = true;
  dragging_ = false;
  pressPos_ = pos;
  pressButton_ = button;
  dragStart_.clear();
  // Other buttons leave the list empty, which keeps move from panning, yet their press and release
  // can still be a click.
  if (button == Qt::LeftButton) dragStart_ = rangesOf(axesAt(pos));
}

void PlotNavigation::move(const QPointF& pos) {
  if (!pressed_ || dragStart_.empty()) return;
  // The distance is |dx| + |dy|: 2 and 1 pixels are still a click, 2 and 2 start a drag. Once
  // begun, a drag goes on even back near the press.
  if (!dragging_ && (pos - pressPos_).manhattanLength() < kClickSlop) return;
  if (!dragging_) setNavigated(true);
  dragging_ = true;
  // From the ranges at the press, so that the point grabbed stays under the cursor.
  for (const AxisRange& r : dragStart_) {
    r.axis->setRange(r.lower, r.upper);
    const double from = r.axis->pixelToCoord(along(r.axis, pressPos_)), to = r.axis->pixelToCoord(along(r.axis, pos));
    // A logarithmic axis shifts by a ratio: grabbed at 10 and dragged to where 100 was, 1 to 1000
    // becomes 0.1 to 100. A linear one shifts by the difference.
    if (r.axis->scaleType() == QCPAxis::stLogarithmic) r.axis->setRange(r.lower * from / to, r.upper * from / to);
    else r.axis->moveRange(from - to);
  }
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotNavigation::release(const QPointF& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (!pressed_ || button != pressButton_) return;
  // The distance is checked here too, since a press that pans nothing never sets dragging_.
  const bool click = !dragging_ && !doubleClick_ && (pos - pressPos_).manhattanLength() < kClickSlop;
  pressed_ = dragging_ = doubleClick_ = false;
  dragStart_.clear();
  if (click) Q_EMIT clicked(pos, button, modifiers);
}

bool PlotNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plot_) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      const QPoint d = e->angleDelta();
      wheel(e->position(), d.y() != 0 ? d.y() : d.x());
      e->accept();
      return true;  // not on to a scrolling parent
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      press(e->position(), e->button());
      break;
    }
    case QEvent::MouseMove: move(static_cast<QMouseEvent*>(event)->position()); break;
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      release(e->position(), e->button(), e->modifiers());
      break;
    }
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      // The second press of a double click: its release is no click.
      press(e->position(), e->button());
      doubleClick_ = true;
      if (e->button() == Qt::LeftButton) reset();
      break;
    }
    case QEvent::Resize: placeButton(); break;
    default: break;
  }
  return false;  // the plot still sees the events (its own signals)
}

void PlotNavigation::placeButton() {
  // isHidden asks about the button's own state, so it is placed even while the plot's window is
  // not yet shown.
  if (button_->isHidden()) return;
  button_->adjustSize();
  // The axis rect's top-right corner: clear of an outside legend and of the axes.
  const QRect r = plot_->axisRect()->rect();
  button_->move(r.right() - button_->width() - 3, r.top() + 3);
  button_->raise();
}

}  // namespace app
