/*
 * Turns the frames of a session into spans of one stage and paints those in view behind the
 * traces. StageSpans is the store: add extends it at the back, dropBefore shortens it at the
 * front, and StageSpanLayer keeps a reference to it, so the store has to outlive the layer. The
 * binary search in visible needs the spans in time order, which add keeps as long as its times do
 * not go back.
 */
#include "app/stage_spans.h"
#include "online/live_status_frame.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <algorithm>

namespace app {

void StageSpans::add(double t, uint16_t stage) {
  if (!spans_.empty() && spans_.back().stage == stage) {
    spans_.back().end = t;
    return;
  }
  // The old span is stretched to the new stage's first frame, so that spans meet without a gap:
  // stage A at 0 and 1, then B at 2, gives A from 0 to 2 and B from 2 to 2.
  if (!spans_.empty()) spans_.back().end = t;
  spans_.push_back({t, t, stage});
}

// The last span stays whatever its end, so that a next frame of its stage still extends it. With
// spans 0 to 2 and 2 to 5, t = 3 removes the first and makes the second begin at 3.
void StageSpans::dropBefore(double t) {
  while (spans_.size() > 1 && spans_.front().end <= t) spans_.pop_front();
  if (!spans_.empty()) spans_.front().begin = std::max(spans_.front().begin, t);
}

namespace {

struct StageLook {
  uint16_t stage;
  const char* name;  // translated when shown
  QRgb shade;
};
// Light shades: the open path blue, the closed path orange, results green.
constexpr StageLook kLooks[] = {
    {online::StageWarmUp, QT_TRANSLATE_NOOP("LiveTraces", "预热"), 0xf0f0f0},
    {online::StageCalibration, QT_TRANSLATE_NOOP("LiveTraces", "校准"), 0xfbf3d5},
    {online::StageOpenParams, QT_TRANSLATE_NOOP("LiveTraces", "开路设置"), 0xeef3fa},
    {online::StageOpenGas, QT_TRANSLATE_NOOP("LiveTraces", "开路测量"), 0xdfeaf7},
    {online::StageOpenResults, QT_TRANSLATE_NOOP("LiveTraces", "开路结果"), 0xdcf0dc},
    {online::StageClosedParams, QT_TRANSLATE_NOOP("LiveTraces", "闭路设置"), 0xfcf1e6},
    {online::StageClosedGas, QT_TRANSLATE_NOOP("LiveTraces", "闭路测量"), 0xfae3cc},
    {online::StageClosedResults, QT_TRANSLATE_NOOP("LiveTraces", "闭路结果"), 0xe6e0f2},
};

const StageLook* lookOf(uint16_t stage) {
  for (const StageLook& l : kLooks)
    if (l.stage == stage) return &l;
  return nullptr;
}

const QString kLayer = QStringLiteral("spans");

// Called in the constructor's initialiser list, because QCPLayerable's own constructor looks the
// layer up by name and needs it to be there.
QCustomPlot* withSpanLayer(QCustomPlot* plot) {
  if (!plot->layer(kLayer)) plot->addLayer(kLayer, plot->layer(QStringLiteral("background")), QCustomPlot::limAbove);
  return plot;
}

}  // namespace

QString stageShortName(uint16_t stage) {
  const StageLook* l = lookOf(stage);
  return l ? QCoreApplication::translate("LiveTraces", l->name)
           : QCoreApplication::translate("LiveTraces", "阶段 %1").arg(stage);
}

QColor stageShade(uint16_t stage) {
  const StageLook* l = lookOf(stage);
  return QColor::fromRgb(l ? l->shade : 0xf4f4f4);
}

StageSpanLayer::StageSpanLayer(QCPAxisRect* rect, const StageSpans& spans)
    : QCPLayerable(withSpanLayer(rect->parentPlot()), kLayer), rect_(rect), spans_(spans) {
  font_ = rect->parentPlot()->font();
  font_.setPointSizeF(std::max(6.0, font_.pointSizeF() - 1));
}

// Both ends count as inside: a span that just touches the range is included. Spans 0 to 2, 2 to 5
// and 5 to 9 with the range 3 to 4 give {1, 2}, the middle one alone.
std::pair<size_t, size_t> StageSpanLayer::visible(const QCPRange& range) const {
  const auto& s = spans_.spans();
  const auto first =
      std::lower_bound(s.begin(), s.end(), range.lower, [](const StageSpan& a, double t) { return a.end < t; });
  const auto last =
      std::upper_bound(first, s.end(), range.upper, [](double t, const StageSpan& a) { return t < a.begin; });
  return {size_t(first - s.begin()), size_t(last - s.begin())};
}

void StageSpanLayer::applyDefaultAntialiasingHint(QCPPainter* painter) const { painter->setAntialiasing(false); }

QRect StageSpanLayer::clipRect() const { return rect_->rect(); }

void StageSpanLayer::draw(QCPPainter* painter) {
  QCPAxis* time = rect_->axis(QCPAxis::atBottom);
  const QRect area = rect_->rect();
  const auto [first, last] = visible(time->range());
  const QFontMetricsF fm(font_);
  painter->setFont(font_);
  painter->setPen(QColor::fromRgb(0x606060));
  for (size_t i = first; i < last; ++i) {
    const StageSpan& s = spans_.spans()[i];
    double x0 = time->coordToPixel(s.begin), x1 = time->coordToPixel(s.end);
    // On a reversed axis the later time has the smaller pixel.
    if (x0 > x1) std::swap(x0, x1);
    // QRect::right() is left + width - 1, so 1 is added to reach the real edge: left 50 and width
    // 100 give 149, and the area ends at 150.
    const double left = std::max(x0, double(area.left())), right = std::min(x1, double(area.right()) + 1);
    if (right <= left) continue;
    painter->fillRect(QRectF(left, area.top(), right - left, area.height()), stageShade(s.stage));
    // The name at the top of the span's shown part, where it fits.
    const QString name = stageShortName(s.stage);
    if (fm.horizontalAdvance(name) + 6 <= right - left)
      painter->drawText(QRectF(left + 3, area.top() + 2, right - left - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                        name);
  }
}

}  // namespace app
