// Keeps controls at their distance to the edges they are anchored to when the
// window is resized. Every container between the window and an anchored
// control stretches with the window on all four sides (the tab pages do), so
// each anchored control follows the window's own change of size.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace app {

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

class Anchors : public QObject {
 public:
  // window: the top-level widget, designed at designSize.
  Anchors(QWidget* window, QSize designSize);
  // Places w at its design geometry and keeps it anchored to the given edges.
  void place(QWidget* w, const QRect& design, int anchors = AnchorLeft | AnchorTop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    QWidget* widget;
    QRect design;
    int anchors;
  };
  void apply();
  QWidget* window_;
  QSize designSize_;
  std::vector<Item> items_;
};

}  // namespace app
