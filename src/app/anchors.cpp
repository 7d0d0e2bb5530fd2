/*
 * Moves or stretches the registered controls whenever the window's resize event passes through the
 * event filter. Each pass starts from the stored design rectangle, so repeated resizes add up no
 * error and a width clamped to 0 comes back.
 */
#include "app/anchors.h"

#include <QEvent>
#include <algorithm>

namespace app {

Anchors::Anchors(QWidget* window, QSize designSize) : QObject(window), window_(window), designSize_(designSize) {
  window_->installEventFilter(this);
}

void Anchors::place(QWidget* w, const QRect& design, int anchors) {
  w->setGeometry(design);
  // Left and top alone need no entry: the position never changes.
  if (anchors != (AnchorLeft | AnchorTop)) items_.push_back({w, design, anchors});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

void Anchors::apply() {
  const int dw = window_->width() - designSize_.width();
  const int dh = window_->height() - designSize_.height();
  for (const auto& it : items_) {
    QRect r = it.design;
    const bool left = it.anchors & AnchorLeft, top = it.anchors & AnchorTop;
    const bool right = it.anchors & AnchorRight, bottom = it.anchors & AnchorBottom;
    // Designed 200 wide in a 600 wide window, a control gets 300 at 700.
    if (right && left) r.setWidth(std::max(0, r.width() + dw));
    else if (right) r.moveLeft(r.left() + dw);
    if (bottom && top) r.setHeight(std::max(0, r.height() + dh));
    else if (bottom) r.moveTop(r.top() + dh);
    it.widget->setGeometry(r);
  }
}

}  // namespace app
