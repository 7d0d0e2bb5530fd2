// Zoom and pan for a plot: the wheel zooms about the cursor (over an axis,
// that axis alone), a left drag pans, a double click or the 复位 button
// returns to the owner's ranges. A press and release that hardly moved is a
// click, told apart from a drag.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <functional>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QToolButton;

namespace app {

class PlotNavigation : public QObject {
  Q_OBJECT
 public:
  // A press and release closer than this (pixels) is a click; farther, a drag.
  static constexpr int kClickSlop = 4;
  // The range shrinks to this share per wheel step (120 eighths of a degree).
  static constexpr double kZoomStep = 0.85;

  // Attached to plot, which owns it.
  explicit PlotNavigation(QCustomPlot* plot);

  // What a reset returns to: the owner sets its natural ranges (the live
  // charts their span, the free plot the extent of its points). Without it,
  // the ranges the plot had when the user first zoomed or panned.
  void setHome(std::function<void()> resetRanges);
  // True while the user's zoom or pan holds (since the last reset): the owner
  // leaves the ranges alone.
  bool navigated() const { return navigated_; }
  // Back home, as a double click does: the owner's ranges, the button hidden.
  void reset();
  // Forgets the user's zoom without touching the ranges (the owner has just
  // set new ones, e.g. for other columns).
  void forget();

  QToolButton* resetButton() const { return button_; }

 Q_SIGNALS:
  // A press and release in place (not a drag); pos in the plot's pixels.
  void clicked(QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void navigatedChanged(bool navigated);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The axes the cursor acts on: an axis alone over it, the axis rect's
  // shown axes inside it, none elsewhere.
  QList<QCPAxis*> axesAt(const QPointF& pos) const;
  void wheel(const QPointF& pos, int steps);
  void press(const QPointF& pos, Qt::MouseButton button);
  void move(const QPointF& pos);
  void release(const QPointF& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void setNavigated(bool on);
  void placeButton();

  struct AxisRange {
    QCPAxis* axis;
    double lower, upper;
  };
  static std::vector<AxisRange> rangesOf(const QList<QCPAxis*>& axes);

  QCustomPlot* plot_;
  QToolButton* button_;
  std::function<void()> home_;
  bool navigated_ = false;
  std::vector<AxisRange> homeRanges_;  // without a home function
  // The press under way: where, which button, the axes a drag moves and
  // their ranges at the press.
  bool pressed_ = false;
  bool dragging_ = false;
  bool doubleClick_ = false;
  QPointF pressPos_;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  std::vector<AxisRange> dragStart_;
};

}  // namespace app
