#include "app/anchors.h"

#include <QEvent>
#include <QResizeEvent>

namespace app {

void Anchors::place(QWidget* w, const QRect& design, int anchors) {
  w->setGeometry(design);
  QWidget* parent = w->parentWidget();
  for (auto& p : parents_) {
    if (p.widget == parent) {
      p.items.push_back({w, design, anchors});
      return;
    }
  }
  parents_.push_back({parent, QSize(), {{w, design, anchors}}});
  parent->installEventFilter(this);
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    for (auto& p : parents_) {
      if (p.widget != watched) continue;
      if (!p.designSize.isValid()) {
        p.designSize = static_cast<QResizeEvent*>(event)->size();
      } else {
        apply(p);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void Anchors::apply(Parent& p) {
  const int dw = p.widget->width() - p.designSize.width();
  const int dh = p.widget->height() - p.designSize.height();
  for (const auto& it : p.items) {
    QRect r = it.design;
    const bool l = it.anchors & AnchorLeft, t = it.anchors & AnchorTop;
    const bool rt = it.anchors & AnchorRight, b = it.anchors & AnchorBottom;
    if (rt && l) r.setWidth(std::max(0, r.width() + dw));
    else if (rt) r.moveLeft(r.left() + dw);
    if (b && t) r.setHeight(std::max(0, r.height() + dh));
    else if (b) r.moveTop(r.top() + dh);
    it.widget->setGeometry(r);
  }
}

}  // namespace app
