// The stages of an online session as spans of time, shaded and named behind
// the traces of a plot. A day holds some 4,000 spans: one layerable draws
// those within the time axis's range, found by binary search.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <deque>
#include "app/qcustomplot_include.h"

namespace app {

struct StageSpan {
  double begin;  // seconds of the stage's first frame
  double end;    // the next stage's first frame, or the last frame so far
  uint16_t stage;
};

// The spans of one session in time order, following its frames.
class StageSpans {
 public:
  // A frame of stage at t: extends the last span or starts the next.
  void add(double t, uint16_t stage);
  // The log dropped its frames before t: so do the spans.
  void dropBefore(double t);
  void clear() { spans_.clear(); }
  const std::deque<StageSpan>& spans() const { return spans_; }

 private:
  std::deque<StageSpan> spans_;
};

// The stage's short name in the interface language (预热, 开路测量, ...) and its shade.
QString stageShortName(uint16_t stage);
QColor stageShade(uint16_t stage);

// Draws the spans within rect's time axis on the layer "spans", which it puts
// just above the background when the plot has none.
class StageSpanLayer : public QCPLayerable {
 public:
  StageSpanLayer(QCPAxisRect* rect, const StageSpans& spans);

  // The first and one past the last span within the range (what a redraw draws).
  std::pair<size_t, size_t> visible(const QCPRange& range) const;

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  QRect clipRect() const override;
  void draw(QCPPainter* painter) override;

 private:
  QCPAxisRect* rect_;
  const StageSpans& spans_;
  QFont font_;
};

}  // namespace app
